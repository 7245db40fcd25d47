// The watch screen: plays one catalog video. Its view, loaded on first use, is
// a YTMainAppVideoPlayerOverlayView filling the screen; `nerdStatsPlaybackData`
// gives the playback data whose `player` is the current player.
//
//   auto watch = make<YTMainAppVideoPlayerOverlayViewController>(video);
//   home->presentViewController(watch, true, nullptr);   // loads the view, viewDidLoad
//
// The overlay's back button asks the host's navigation to go back
// (setBackHandler); the player's picture comes from the app's posters.
//
// Main thread only.
#pragma once

#include <functional>

#include "catalog/Catalog.h"
#include "player/PosterFrames.h"
#include "player/HostPlaybackData.h"
#include "uikit/UIViewController.h"

class YTMainAppVideoPlayerOverlayViewController : public UIViewController {
  RT_DECLARE_CLASS(YTMainAppVideoPlayerOverlayViewController, UIViewController)
 public:
  YTMainAppVideoPlayerOverlayViewController() = default;
  explicit YTMainAppVideoPlayerOverlayViewController(host::CatalogVideo video, host::PosterFrames* posters = nullptr);

  // What the back button does.
  void setBackHandler(std::function<void()> back) { back_ = std::move(back); }

  Ref<HostPlaybackData> nerdStatsPlaybackData() {
    return msg<HostPlaybackData*>(this, "nerdStatsPlaybackData");
  }
  const host::CatalogVideo& video() const { return video_; }

 private:
  void loadViewImpl();
  void viewDidLoadImpl();
  void backTappedImpl(id recognizer);
  Ref<HostPlaybackData> nerdStatsPlaybackDataImpl() const { return playbackData_; }

  host::CatalogVideo video_;
  host::PosterFrames* posters_ = nullptr;  // the app's, outlives the screen
  std::function<void()> back_;
  Ref<HostPlaybackData> playbackData_;
};
