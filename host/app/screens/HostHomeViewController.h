// The home screen: the app's name and its navigation-bar buttons at the top,
// the catalog's videos as a list, and the tab bar at the bottom. When its view
// loads it hands the host's tabs to the tab bar by sending `setRenderer:`.
// Main thread only.
#pragma once

#include "catalog/Catalog.h"
#include "pivot/YTPivotBarView.h"
#include "pivot/YTRightNavigationButtons.h"
#include "uikit/UIViewController.h"

class HostHomeViewController : public UIViewController {
  RT_DECLARE_CLASS(HostHomeViewController, UIViewController)
 public:
  static constexpr CGFloat kBarHeight = 44;
  static constexpr CGFloat kTabBarHeight = 64;

  HostHomeViewController() = default;
  explicit HostHomeViewController(host::Catalog catalog) : catalog_(std::move(catalog)) {}

  // Nil until the view has loaded.
  YTPivotBarView* tabBar() const { return tabBar_.get(); }
  YTRightNavigationButtons* navigationButtons() const { return navigationButtons_.get(); }

 private:
  void loadViewImpl();
  void viewDidLoadImpl();

  host::Catalog catalog_;
  Ref<YTPivotBarView> tabBar_;
  Ref<YTRightNavigationButtons> navigationButtons_;
};
