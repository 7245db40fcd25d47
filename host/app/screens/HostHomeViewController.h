// The home screen: the app's name and its navigation-bar buttons at the top,
// the catalog's videos as a list, and the tab bar at the bottom. When its view
// loads it hands the host's tabs to the tab bar by sending `setRenderer:`.
// Each row shows a small picture of its video (PosterFrames.h) beside its
// line of text; a tap on a row asks to open that video (setOpenHandler).
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalog/Catalog.h"
#include "player/PosterFrames.h"
#include "pivot/YTPivotBarView.h"
#include "pivot/YTRightNavigationButtons.h"
#include "uikit/UIViewController.h"

class HostHomeViewController : public UIViewController {
  RT_DECLARE_CLASS(HostHomeViewController, UIViewController)
 public:
  static constexpr CGFloat kBarHeight = 44;
  static constexpr CGFloat kTabBarHeight = 64;
  static constexpr CGFloat kRowHeight = 56;
  static constexpr CGFloat kThumbnailWidth = 80;

  HostHomeViewController() = default;
  explicit HostHomeViewController(host::Catalog catalog, host::PosterFrames* posters = nullptr)
      : catalog_(std::move(catalog)), posters_(posters) {}

  // What a tap on a row does with the row's video id.
  void setOpenHandler(std::function<void(const std::string&)> open) { open_ = std::move(open); }
  // The row of a video (nil before the view has loaded), for tests and tools.
  UIView* rowOf(const std::string& id) const;

  // Nil until the view has loaded.
  YTPivotBarView* tabBar() const { return tabBar_.get(); }
  YTRightNavigationButtons* navigationButtons() const { return navigationButtons_.get(); }

 private:
  void loadViewImpl();
  void viewDidLoadImpl();
  void rowTappedImpl(id recognizer);

  struct Row {
    Ref<UIView> view;
    std::string id;
  };
  host::Catalog catalog_;
  host::PosterFrames* posters_ = nullptr;  // the app's, outlives the screen
  std::function<void(const std::string&)> open_;
  std::vector<Row> rows_;
  Ref<YTPivotBarView> tabBar_;
  Ref<YTRightNavigationButtons> navigationButtons_;
};
