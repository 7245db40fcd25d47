// The watch screen: plays one catalog video. Its view, loaded on first use, is
// a YTMainAppVideoPlayerOverlayView filling the screen; `nerdStatsPlaybackData`
// gives the playback data whose `player` is the current player.
//
//   auto watch = make<YTMainAppVideoPlayerOverlayViewController>(video);
//   home->presentViewController(watch, true, nullptr);   // loads the view, viewDidLoad
//
// Main thread only.
#pragma once

#include "catalog/Catalog.h"
#include "player/HostPlaybackData.h"
#include "uikit/UIViewController.h"

class YTMainAppVideoPlayerOverlayViewController : public UIViewController {
  RT_DECLARE_CLASS(YTMainAppVideoPlayerOverlayViewController, UIViewController)
 public:
  YTMainAppVideoPlayerOverlayViewController() = default;
  explicit YTMainAppVideoPlayerOverlayViewController(host::CatalogVideo video);

  Ref<HostPlaybackData> nerdStatsPlaybackData() {
    return msg<HostPlaybackData*>(this, "nerdStatsPlaybackData");
  }
  const host::CatalogVideo& video() const { return video_; }

 private:
  void loadViewImpl();
  void viewDidLoadImpl();
  Ref<HostPlaybackData> nerdStatsPlaybackDataImpl() const { return playbackData_; }

  host::CatalogVideo video_;
  Ref<HostPlaybackData> playbackData_;
};
