// One tab of the tab bar: a button titled from its renderer entry.
//
// Each layout pass sets the button's title for the normal, highlighted and
// selected states again and fits the button to the tab. When it is given its
// entry the tab stands up to its labelled height by sending itself
// `setTabHeight:`, so a hook on that selector decides the tab's height.
//
// Main thread only.
#pragma once

#include "uikit/UIButton.h"

class YTPivotBarItemView : public UIView {
  RT_DECLARE_CLASS(YTPivotBarItemView, UIView)
 public:
  // A fresh tab stands this high until it is told otherwise.
  static constexpr CGFloat kCompactHeight = 48;
  // The height a labelled tab asks for.
  static constexpr CGFloat kLabelledHeight = 56;

  YTPivotBarItemView();

  Ref<UIButton> navigationButton() { return msg<UIButton*>(this, "navigationButton"); }
  void setTabHeight(CGFloat height) { msg<void>(this, "setTabHeight:", height); }

  // Takes the tab's identifier and title from a YTIPivotBarSupportedRenderers entry.
  void configure(id entry);
  const std::string& identifier() const { return identifier_; }

  // In the picture: the tab's symbol, with its button's title beneath.
  void drawInPicture(uikit::Painter& painter) override;

 private:
  Ref<UIButton> navigationButtonImpl() const { return button_; }
  void setTabHeightImpl(CGFloat height);
  void layoutSubviewsImpl();
  Ref<NSString> screenTextImpl();

  Ref<UIButton> button_;
  std::string identifier_;
  Ref<NSString> title_;
};
