// The home screen's tab bar. `setRenderer:` takes a YTIPivotBarRenderer and
// builds one YTPivotBarItemView per entry of its `itemsArray`, in order, the
// first of them held in the ivar "_itemView1" and answered by `itemView1`.
// Each layout pass spreads the tabs evenly across the bar.
//
//   auto bar = make<YTPivotBarView>(CGRectMake(0, 780, 390, 64));
//   msg<void>(bar, "setRenderer:", host::makeTabsRenderer());
//
// On the text screen the bar is one line: its visible tabs in order.
// Main thread only.
#pragma once

#include <vector>

#include "pivot/YTPivotBarItemView.h"

class YTIPivotBarRenderer;

class YTPivotBarView : public UIView {
  RT_DECLARE_CLASS(YTPivotBarView, UIView)
 public:
  using UIView::UIView;

  void setRenderer(id renderer) { msg<void>(this, "setRenderer:", renderer); }
  Ref<YTPivotBarItemView> itemView1() { return msg<YTPivotBarItemView*>(this, "itemView1"); }

  // The tabs the last renderer gave, in order (C++ side, for the host and tests).
  const std::vector<Ref<YTPivotBarItemView>>& itemViews() const { return items_; }
  // How many times the host's own setRenderer: has run.
  int renderersTaken() const { return renderersTaken_; }

 private:
  void setRendererImpl(id renderer);
  Ref<YTPivotBarItemView> itemView1Impl() const { return _itemView1; }
  void layoutSubviewsImpl();
  Ref<NSString> screenTextImpl();

  Ref<YTPivotBarItemView> _itemView1;
  std::vector<Ref<YTPivotBarItemView>> items_;
  Ref<NSObject> renderer_;
  int renderersTaken_ = 0;
};
