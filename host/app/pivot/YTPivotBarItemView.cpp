/*
 * Keeps one tab's button in step with its renderer entry and draws the tab. configure stores the
 * identifier and title and asks for layout; the layout pass writes the title into the button, and
 * both the text form and the picture read it back from there. Layout, text and drawing reach the
 * button through the navigationButton message, so they follow whatever it answers.
 */
#include "pivot/YTPivotBarItemView.h"

#include "foundation/NSString.h"
#include "pivot/PivotRenderers.h"
#include "uikit/Painter.h"

RT_DEFINE_CLASS(YTPivotBarItemView) {
  b.method<&YTPivotBarItemView::navigationButtonImpl>("navigationButton");
  b.method<&YTPivotBarItemView::setTabHeightImpl>("setTabHeight:");
  b.method<&YTPivotBarItemView::layoutSubviewsImpl>("layoutSubviews");
  b.method<&YTPivotBarItemView::screenTextImpl>("screenText");
}

YTPivotBarItemView::YTPivotBarItemView()
    : UIView(CGRectMake(0, 0, 0, kCompactHeight)), button_(make<UIButton>()), title_(ns("")) {}

void YTPivotBarItemView::configure(id entry) {
  // The button joins here and not in the constructor, because an object answers messages only once
  // make<> has finished. The superview check keeps a repeated configure from adding it twice.
  if (button_->superview().get() != this) addSubview(button_);
  identifier_ = YTIPivotBarSupportedRenderers::identifierOf(entry);
  title_ = ns(YTIPivotBarSupportedRenderers::titleOf(entry));
  setTabHeight(kLabelledHeight);
  setNeedsLayout();
}

void YTPivotBarItemView::setTabHeightImpl(CGFloat height) {
  // Changes the height alone; origin and width belong to the bar, which sets them in its own
  // layout pass.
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

namespace {

// The symbol each of the host's tabs shows above its title.
const char* tabSymbol(const std::string& identifier) {
  static const std::pair<const char*, const char*> symbols[] = {
      {"FEhome", "house.fill"},    {"FEexplore", "star"},       {"FEshorts", "play.fill"},
      {"FEuploads", "plus"},       {"FEsubscriptions", "film"}, {"FElibrary", "photo"},
  };
  for (auto [id, symbol] : symbols)
    if (identifier == id) return symbol;
  // An identifier outside the table still gets a symbol, so an added tab is not drawn blank.
  return "ellipsis";
}

}  // namespace

void YTPivotBarItemView::drawInPicture(uikit::Painter& painter) {
  if (isHidden()) return;
  drawBackgroundInPicture(painter);
  const CGRect b = bounds();
  Ref<UIButton> button = navigationButton();
  // The background is already painted by now, so a tab with a hidden button still covers its area.
  if (!button || button->isHidden()) return;
  const bool selected = button->isSelected();
  uikit::RGBA color = painter.tint();
  if (!selected) color.a *= 0.6;
  const std::string& title = textOf(button->currentTitle());
  const double icon = 24;
  // With a title the symbol starts at 6 and the text at 6 + 24 + 2 = 32, ending at 48, which fits
  // even the compact height. Without one the symbol is centred: a tab 56 high puts it at (56 - 24)
  // / 2 = 16.
  const double top = title.empty() ? (b.size.height - icon) / 2 : 6;
  painter.drawSymbol(tabSymbol(identifier_), CGRectMake((b.size.width - icon) / 2, top, icon, icon), color);
  painter.drawText(title, CGRectMake(2, top + icon + 2, b.size.width - 4, 16),
                   {.size = 10, .bold = selected, .color = color, .align = uikit::TextAlign::Center});
}
