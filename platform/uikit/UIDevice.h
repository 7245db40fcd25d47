// UIDevice and UIScreen: what kind of device the app runs on, and its screen.
//
// The kind (phone or pad) is the device setting "InterfaceIdiom"; it decides the
// screen's size and whether action sheets are shown as popovers. It is read each
// time it is asked for, so a test can switch it between cases.
#pragma once

#include "runtime/ClassDef.h"
#include "uikit/Geometry.h"

inline constexpr long UIUserInterfaceIdiomUnspecified = -1;
inline constexpr long UIUserInterfaceIdiomPhone = 0;
inline constexpr long UIUserInterfaceIdiomPad = 1;

class UIDevice : public NSObject {
  RT_DECLARE_CLASS(UIDevice, NSObject)
 public:
  static UIDevice* currentDevice();
  long userInterfaceIdiom() { return msg<long>(this, "userInterfaceIdiom"); }

 private:
  long userInterfaceIdiomImpl() const;
};

class UIScreen : public NSObject {
  RT_DECLARE_CLASS(UIScreen, NSObject)
 public:
  static UIScreen* mainScreen();
  // The screen in points, portrait: 390 x 844 on a phone, 820 x 1180 on a pad.
  CGRect bounds() { return msg<CGRect>(this, "bounds"); }

 private:
  CGRect boundsImpl() const;
};
