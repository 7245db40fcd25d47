#include "screens/HostHomeViewController.h"

#include "HostIdentity.h"
#include "foundation/NSString.h"
#include "pivot/HostTabs.h"
#include "uikit/UIDevice.h"
#include "uikit/UIColor.h"
#include "uikit/UILabel.h"
#include "watch/YTMainAppVideoPlayerOverlayView.h"

RT_DEFINE_CLASS(HostHomeViewController) {
  b.method<&HostHomeViewController::loadViewImpl>("loadView");
  b.method<&HostHomeViewController::viewDidLoadImpl>("viewDidLoad");
}

namespace {

std::string videoLine(const host::CatalogVideo& video) {
  return video.id + "  " + video.title + "  (" + host::clockText(video.duration) + ")";
}

}  // namespace

void HostHomeViewController::loadViewImpl() {
  const CGRect screen = UIScreen::mainScreen()->bounds();
  const CGFloat width = screen.size.width;
  auto root = make<UIView>(screen);
  root->setBackgroundColor(UIColor::whiteColor());

  auto name = make<UILabel>(CGRectMake(16, 0, width / 2, kBarHeight));
  name->setText(ns(host::kAppName));
  name->setFont(UIFont::boldSystemFontOfSize(22));
  root->addSubview(name);
  navigationButtons_ = YTRightNavigationButtons::create(
      CGRectMake(width - 2 * YTRightNavigationButtons::kButtonWidth, 0,
                 2 * YTRightNavigationButtons::kButtonWidth, kBarHeight));
  root->addSubview(navigationButtons_);

  CGFloat y = kBarHeight + 8;
  for (const auto& video : catalog_.videos) {
    auto row = make<UILabel>(CGRectMake(16, y, width - 32, 32));
    row->setText(ns(videoLine(video)));
    row->setFont(UIFont::systemFontOfSize(15));
    root->addSubview(row);
    y += 32;
  }
  if (catalog_.videos.empty()) {
    auto empty = make<UILabel>(CGRectMake(16, y, width - 32, 32));
    empty->setText(ns("No videos in the catalog"));
    root->addSubview(empty);
  }

  tabBar_ = make<YTPivotBarView>(
      CGRectMake(0, screen.size.height - kTabBarHeight, width, kTabBarHeight));
  tabBar_->setBackgroundColor(UIColor::colorWithWhite(0.96, 1));
  tabBar_->setTintColor(UIColor::colorWithWhite(0.2, 1));
  root->addSubview(tabBar_);
  setView(root);
}

void HostHomeViewController::viewDidLoadImpl() {
  msg<void>(tabBar_, "setRenderer:", host::makeTabsRenderer());
}
