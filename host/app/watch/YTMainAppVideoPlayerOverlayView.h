// The watch screen's overlay: the video's title and its play time over the
// picture. It fills the screen, so a press anywhere on the picture lands on it.
// Main thread only.
#pragma once

#include "catalog/Catalog.h"
#include "uikit/UILabel.h"

class YTMainAppVideoPlayerOverlayView : public UIView {
  RT_DECLARE_CLASS(YTMainAppVideoPlayerOverlayView, UIView)
 public:
  using UIView::UIView;
  // An overlay showing the video's title and length. (An object answers
  // messages only once make<> has finished, so it is filled in here.)
  static Ref<YTMainAppVideoPlayerOverlayView> create(CGRect frame, const host::CatalogVideo& video);

 private:
  void layoutSubviewsImpl();

  Ref<UILabel> title_;
  Ref<UILabel> time_;
};

namespace host {
// "m:ss" (or "h:mm:ss" from an hour on) for a number of seconds.
std::string clockText(double seconds);
}  // namespace host
