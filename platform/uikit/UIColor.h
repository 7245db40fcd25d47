// UIColor and UIFont: how a view's background and a label's text look in the
// picture of the screen (ScreenPicture.h). Plain values, immutable once made.
//
//   view->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
//   label->setFont(UIFont::boldSystemFontOfSize(22));
//   label->setTextColor(UIColor::whiteColor());
//
// Any thread: neither changes after it is made.
#pragma once

#include "runtime/ClassDef.h"

namespace uikit {
// A colour as the painter takes it: red, green, blue and alpha from 0 to 1.
struct RGBA {
  double r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(const RGBA&, const RGBA&) = default;
};
}  // namespace uikit

class UIColor : public NSObject {
  RT_DECLARE_CLASS(UIColor, NSObject)
 public:
  UIColor() = default;
  explicit UIColor(uikit::RGBA rgba) : rgba_(rgba) {}
  static Ref<UIColor> colorWithRed(double r, double g, double b, double a);
  static Ref<UIColor> colorWithWhite(double white, double a);
  static Ref<UIColor> whiteColor();
  static Ref<UIColor> blackColor();
  static Ref<UIColor> systemBlueColor();

  uikit::RGBA rgba() const { return rgba_; }

 private:
  uikit::RGBA rgba_;
};

class UIFont : public NSObject {
  RT_DECLARE_CLASS(UIFont, NSObject)
 public:
  UIFont() = default;
  UIFont(double pointSize, bool bold) : pointSize_(pointSize), bold_(bold) {}
  static Ref<UIFont> systemFontOfSize(double pointSize);
  static Ref<UIFont> boldSystemFontOfSize(double pointSize);

  double pointSize() const { return pointSize_; }
  bool isBold() const { return bold_; }

 private:
  double pointSize_ = 17;
  bool bold_ = false;
};
