#include "pivot/YTPivotBarItemView.h"

#include "foundation/NSString.h"
#include "pivot/PivotRenderers.h"

RT_DEFINE_CLASS(YTPivotBarItemView) {
  b.method<&YTPivotBarItemView::navigationButtonImpl>("navigationButton");
  b.method<&YTPivotBarItemView::setTabHeightImpl>("setTabHeight:");
  b.method<&YTPivotBarItemView::layoutSubviewsImpl>("layoutSubviews");
  b.method<&YTPivotBarItemView::screenTextImpl>("screenText");
}

YTPivotBarItemView::YTPivotBarItemView()
    : UIView(CGRectMake(0, 0, 0, kCompactHeight)), button_(make<UIButton>()), title_(ns("")) {}

void YTPivotBarItemView::configure(id entry) {
  if (button_->superview().get() != this) addSubview(button_);
  identifier_ = YTIPivotBarSupportedRenderers::identifierOf(entry);
  title_ = ns(YTIPivotBarSupportedRenderers::titleOf(entry));
  setTabHeight(kLabelledHeight);
  setNeedsLayout();
}

void YTPivotBarItemView::setTabHeightImpl(CGFloat height) {
  CGRect f = frame();
  f.size.height = height;
  setFrame(f);
}

void YTPivotBarItemView::layoutSubviewsImpl() {
  auto button = navigationButton();
  if (!button) return;
  button->setFrame(bounds());
  button->setTitle(title_, UIControlStateNormal);
  button->setTitle(title_, UIControlStateHighlighted);
  button->setTitle(title_, UIControlStateSelected);
}

// A tab that is there but has no title still takes its place on screen.
Ref<NSString> YTPivotBarItemView::screenTextImpl() {
  auto title = msg<NSString*>(navigationButton(), "currentTitle");
  return ns(title && !title->str().empty() ? "[" + title->str() + "]" : "[ ]");
}
