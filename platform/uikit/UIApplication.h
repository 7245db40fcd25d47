// UIApplication: the running app, its visible windows and its key window.
//
// The key window is where the app's key input goes, and where overlays and
// alerts are shown: the last window made key, while it is visible; when it is
// hidden, the topmost other visible window takes over.
//
// The application is one per process (sharedApplication). Main thread only;
// keyWindow may also be read from other threads.
#pragma once

#include <mutex>
#include <vector>

#include "foundation/NSArray.h"
#include "runtime/ClassDef.h"
#include "uikit/UIWindow.h"

class UIApplication : public NSObject {
  RT_DECLARE_CLASS(UIApplication, NSObject)
 public:
  static UIApplication* sharedApplication();

  Ref<UIWindow> keyWindow() { return msg<UIWindow*>(this, "keyWindow"); }
  Ref<NSArray> windows() { return msg<NSArray*>(this, "windows"); }

  // The visible windows, back to front.
  std::vector<Ref<UIWindow>> windowList() const;

  // Kept up to date by the windows themselves.
  void windowShown(UIWindow* window);
  void windowHidden(UIWindow* window);
  void makeKey(UIWindow* window);

 private:
  Ref<UIWindow> keyWindowImpl() const;
  Ref<NSArray> windowsImpl() const;

  mutable std::mutex mutex_;
  std::vector<Ref<UIWindow>> windows_;
  Ref<UIWindow> key_;
};
