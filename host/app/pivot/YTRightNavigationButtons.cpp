/*
 * Creates the cast and search buttons and packs the visible ones against the right edge. The order
 * of buttons_ serves layout, the text line and MDXButton alike.
 */
#include "pivot/YTRightNavigationButtons.h"

#include "foundation/NSString.h"

RT_DEFINE_CLASS(YTRightNavigationButtons) {
  b.method<&YTRightNavigationButtons::MDXButtonImpl>("MDXButton");
  b.method<&YTRightNavigationButtons::layoutSubviewsImpl>("layoutSubviews");
  b.method<&YTRightNavigationButtons::screenTextImpl>("screenText");
}

Ref<YTRightNavigationButtons> YTRightNavigationButtons::create(CGRect frame) {
  auto group = make<YTRightNavigationButtons>(frame);
  // "Cast" has to come first, because MDXButton answers the front of the list.
  for (const char* title : {"Cast", "Search"}) {
    auto button = make<UIButton>();
    button->setTitle(ns(title), UIControlStateNormal);
    group->addSubview(button);
    group->buttons_.push_back(button);
  }
  return group;
}

void YTRightNavigationButtons::layoutSubviewsImpl() {
  const CGRect b = bounds();
  CGFloat right = b.size.width;
  for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
    // A hidden button takes no room. In a group 100 wide, search sits at 56 and cast at 12; with
    // search hidden, cast moves to 56.
    if ((*it)->isHidden()) continue;
    right -= kButtonWidth;
    (*it)->setFrame(CGRectMake(right, 0, kButtonWidth, b.size.height));
  }
}

Ref<NSString> YTRightNavigationButtons::screenTextImpl() {
  std::string line;
  for (const auto& button : buttons_) {
    if (button->isHidden()) continue;
    std::string text = textOf(msg<NSString*>(button, "screenText"));
    // Skipped before the separator is added, so a button without text leaves no double space.
    if (text.empty()) continue;
    if (!line.empty()) line += " ";
    line += text;
  }
  return ns(line);
}
