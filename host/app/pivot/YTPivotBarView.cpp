/*
 * Rebuilds the tabs from a renderer and places them side by side. Taking a renderer replaces the
 * whole set of tabs and asks for layout; widths and positions come only in that later pass. items_
 * keeps the tabs in entry order, which layout and the text line both follow.
 */
#include "pivot/YTPivotBarView.h"

#include "foundation/NSArray.h"
#include "foundation/NSString.h"

RT_DEFINE_CLASS(YTPivotBarView) {
  b.method<&YTPivotBarView::setRendererImpl>("setRenderer:");
  b.method<&YTPivotBarView::itemView1Impl>("itemView1");
  b.method<&YTPivotBarView::layoutSubviewsImpl>("layoutSubviews");
  b.method<&YTPivotBarView::screenTextImpl>("screenText");
  b.ivar<&YTPivotBarView::_itemView1>("_itemView1");
}

void YTPivotBarView::setRendererImpl(id renderer) {
  ++renderersTaken_;
  renderer_ = renderer;
  for (const auto& item : items_) item->removeFromSuperview();
  items_.clear();
  // A nil list leaves the bar empty and _itemView1 null, since the old tabs are already gone.
  auto entries = msg<NSArray*>(renderer, "itemsArray");
  if (entries) {
    for (const Ref<NSObject>& entry : *entries) {
      auto item = make<YTPivotBarItemView>();
      addSubview(item);
      item->configure(entry);
      items_.push_back(item);
    }
  }
  _itemView1 = items_.empty() ? nullptr : items_.front();
  if (_itemView1) _itemView1->navigationButton()->setSelected(true);
  setNeedsLayout();
}

void YTPivotBarView::layoutSubviewsImpl() {
  if (items_.empty()) return;
  // A bar 390 wide with six tabs gives each 65, so the third starts at 130. Hidden tabs keep their
  // share.
  const CGFloat width = bounds().size.width / static_cast<CGFloat>(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    CGRect f = items_[i]->frame();
    // The height is carried over from the tab's own frame, so what setTabHeight: decided survives
    // layout.
    items_[i]->setFrame(CGRectMake(width * static_cast<CGFloat>(i), 0, width, f.size.height));
  }
}

Ref<NSString> YTPivotBarView::screenTextImpl() {
  std::string line;
  for (const auto& item : items_) {
    if (item->isHidden()) continue;
    if (!line.empty()) line += " ";
    line += textOf(msg<NSString*>(item, "screenText"));
  }
  return ns(line);
}
