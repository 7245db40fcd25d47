#include "watch/YTMainAppVideoPlayerOverlayViewController.h"

#include "foundation/NSString.h"
#include "uikit/UIDevice.h"
#include "watch/YTMainAppVideoPlayerOverlayView.h"

RT_DEFINE_CLASS(YTMainAppVideoPlayerOverlayViewController) {
  b.method<&YTMainAppVideoPlayerOverlayViewController::loadViewImpl>("loadView");
  b.method<&YTMainAppVideoPlayerOverlayViewController::viewDidLoadImpl>("viewDidLoad");
  b.method<&YTMainAppVideoPlayerOverlayViewController::nerdStatsPlaybackDataImpl>(
      "nerdStatsPlaybackData");
}

YTMainAppVideoPlayerOverlayViewController::YTMainAppVideoPlayerOverlayViewController(
    host::CatalogVideo video)
    : video_(std::move(video)), playbackData_(HostPlaybackData::forVideo(video_)) {}

void YTMainAppVideoPlayerOverlayViewController::loadViewImpl() {
  setView(YTMainAppVideoPlayerOverlayView::create(UIScreen::mainScreen()->bounds(), video_));
}

void YTMainAppVideoPlayerOverlayViewController::viewDidLoadImpl() {
  setTitle(ns(video_.title));
  view()->setNeedsLayout();
}
