/*
 * Makes the watch screen's view for one video, has the posters supply its picture and passes a tap
 * on the back button to the handler set from outside. The playback data is made once, with the
 * controller, so repeated requests return the same object whether or not the view has loaded.
 */
#include "watch/YTMainAppVideoPlayerOverlayViewController.h"

#include "foundation/NSString.h"
#include "uikit/UIDevice.h"
#include "uikit/UITapGestureRecognizer.h"
#include "watch/YTMainAppVideoPlayerOverlayView.h"

RT_DEFINE_CLASS(YTMainAppVideoPlayerOverlayViewController) {
  b.method<&YTMainAppVideoPlayerOverlayViewController::loadViewImpl>("loadView");
  b.method<&YTMainAppVideoPlayerOverlayViewController::viewDidLoadImpl>("viewDidLoad");
  b.method<&YTMainAppVideoPlayerOverlayViewController::nerdStatsPlaybackDataImpl>(
      "nerdStatsPlaybackData");
  b.method<&YTMainAppVideoPlayerOverlayViewController::backTappedImpl>("backTapped:");
}

// The playback data is made from the member video_, as the parameter has been moved from by then.
// This needs video_ to be declared before playbackData_.
YTMainAppVideoPlayerOverlayViewController::YTMainAppVideoPlayerOverlayViewController(
    host::CatalogVideo video, host::PosterFrames* posters)
    : video_(std::move(video)), posters_(posters), playbackData_(HostPlaybackData::forVideo(video_)) {}

void YTMainAppVideoPlayerOverlayViewController::loadViewImpl() {
  auto overlay = YTMainAppVideoPlayerOverlayView::create(UIScreen::mainScreen()->bounds(), video_);
  overlay->backButton()->addGestureRecognizer(UITapGestureRecognizer::initWithTarget(this, sel("backTapped:")));
  if (posters_) {
    // Held weakly because the picture may come after the screen was left; the waiting callback
    // then neither keeps the overlay alive nor touches it.
    Weak<YTMainAppVideoPlayerOverlayView> shown(overlay.get());
    posters_->request(video_, [shown](UIImage* image) {
      if (auto view = shown.lock()) view->setPicture(image);
    });
  }
  setView(overlay);
}

// Without a back handler the tap does nothing.
void YTMainAppVideoPlayerOverlayViewController::backTappedImpl(id) {
  if (back_) back_();
}

void YTMainAppVideoPlayerOverlayViewController::viewDidLoadImpl() {
  setTitle(ns(video_.title));
  view()->setNeedsLayout();
}
