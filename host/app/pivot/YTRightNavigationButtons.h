// The buttons at the right end of the home screen's navigation bar: a cast
// button (answered by `MDXButton`) and a search button, laid out right to left
// at each layout pass, leaving out hidden ones.
//
// On the text screen the group is one line of its visible buttons.
// Main thread only.
#pragma once

#include <vector>

#include "uikit/UIButton.h"

class YTRightNavigationButtons : public UIView {
  RT_DECLARE_CLASS(YTRightNavigationButtons, UIView)
 public:
  static constexpr CGFloat kButtonWidth = 44;

  using UIView::UIView;
  // A group with its buttons in place. (An object answers messages only once
  // make<> has finished, so the buttons join the group here, not in a constructor.)
  static Ref<YTRightNavigationButtons> create(CGRect frame);

  Ref<UIButton> MDXButton() { return msg<UIButton*>(this, "MDXButton"); }
  const std::vector<Ref<UIButton>>& buttons() const { return buttons_; }

 private:
  Ref<UIButton> MDXButtonImpl() const { return buttons_.empty() ? nullptr : buttons_.front(); }
  void layoutSubviewsImpl();
  Ref<NSString> screenTextImpl();

  std::vector<Ref<UIButton>> buttons_;  // left to right; the cast button first
};
