// The host's screens in their window: the home screen as the window's root,
// and the watch screen of one video presented over it at a time.
//
//   HostScreens screens(catalog);
//   screens.show();                             // key and visible
//   if (auto st = screens.openVideo("clip1"); !st) report(st.error().message);
//   std::cout << screens.screenText();
//
// Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "catalog/Catalog.h"
#include "player/PosterFrames.h"
#include "screens/HostHomeViewController.h"
#include "uikit/UIWindow.h"
#include "watch/YTMainAppVideoPlayerOverlayViewController.h"

namespace host {

class HostScreens {
 public:
  explicit HostScreens(Catalog catalog);

  // Makes the window key and visible with the home screen in it, laid out.
  void show();
  // Shows the watch screen of a catalog video, in place of the one shown
  // before, if any (with whatever it presented). An error for an unknown id.
  fdn::Status openVideo(std::string_view id);
  // Goes back from the watch screen to the home screen (what its back button
  // does); an error when the home screen is on show already.
  fdn::Status goBack();

  UIWindow* window() const { return window_.get(); }
  HostHomeViewController* home() const { return home_.get(); }
  // The watch screen on show, or nil.
  YTMainAppVideoPlayerOverlayViewController* watching() const;

  // What the screen shows, as text (the key window).
  std::string screenText() const;
  // The views of every visible window as an indented tree, each with its class,
  // its frame and whether it is hidden, after a layout pass of everything.
  std::string layoutText() const;
  const Catalog& catalog() const { return catalog_; }

 private:
  Catalog catalog_;
  PosterFrames posters_;  // before the screens that show them
  Ref<UIWindow> window_;
  Ref<HostHomeViewController> home_;
  Ref<YTMainAppVideoPlayerOverlayViewController> watching_;
};

}  // namespace host
