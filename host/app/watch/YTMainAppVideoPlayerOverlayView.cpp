/*
 * Formats play times as clock text and builds the watch screen's overlay. create makes and fills
 * the subviews without frames; layoutSubviewsImpl then places them from the current bounds, so a
 * change of size needs only another layout pass. The time label is written once, at creation, with
 * the position fixed at 0:00.
 */
#include "watch/YTMainAppVideoPlayerOverlayView.h"

#include <cmath>
#include <cstdio>

#include "foundation/NSString.h"
#include "uikit/UIColor.h"

namespace host {

// Fractions are dropped, not rounded: 59.9 gives "0:59". From 3600 on the hours appear: 3725 gives
// 1, 62 % 60 = 2 and 5, so "1:02:05". Zero, negative, infinite and NaN input all give "0:00".
std::string clockText(double seconds) {
  const long total = std::isfinite(seconds) && seconds > 0 ? std::lround(std::floor(seconds)) : 0;
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace host

RT_DEFINE_CLASS(YTMainAppVideoPlayerOverlayView) {
  b.method<&YTMainAppVideoPlayerOverlayView::layoutSubviewsImpl>("layoutSubviews");
}

Ref<YTMainAppVideoPlayerOverlayView> YTMainAppVideoPlayerOverlayView::create(
    CGRect frame, const host::CatalogVideo& video) {
  auto overlay = make<YTMainAppVideoPlayerOverlayView>(frame);
  overlay->setBackgroundColor(UIColor::blackColor());
  overlay->title_ = make<UILabel>();
  overlay->title_->setText(ns("> " + video.title));
  overlay->time_ = make<UILabel>();
  overlay->time_->setText(ns("0:00 / " + host::clockText(video.duration)));
  overlay->title_->setTextColor(UIColor::whiteColor());
  overlay->title_->setFont(UIFont::boldSystemFontOfSize(17));
  overlay->time_->setTextColor(UIColor::colorWithWhite(0.85, 1));
  overlay->time_->setFont(UIFont::systemFontOfSize(13));
  overlay->picture_ = make<UIImageView>();
  overlay->back_ = make<UIButton>();
  overlay->back_->setTitle(ns("Back").get(), UIControlStateNormal);
  // Added first so that it lies beneath the button and the labels, which would otherwise be
  // covered where they overlap it.
  overlay->addSubview(overlay->picture_);
  overlay->addSubview(overlay->back_);
  overlay->addSubview(overlay->title_);
  overlay->addSubview(overlay->time_);
  return overlay;
}

void YTMainAppVideoPlayerOverlayView::layoutSubviewsImpl() {
  // An overlay that create has not filled has no labels, and there is nothing to place yet.
  if (!title_ || !time_) return;
  const CGRect b = bounds();
  back_->setFrame(CGRectMake(8, 8, 72, 32));
  title_->setFrame(CGRectMake(16, 48, b.size.width - 32, 24));
  // The player at its usual 16:9, as wide as the screen.
  picture_->setFrame(CGRectMake(0, kPlayerTop, b.size.width, b.size.width * 9 / 16));
  time_->setFrame(CGRectMake(16, b.size.height - 40, b.size.width - 32, 24));
}
