/*
 * Builds the home screen's views in code from the catalog and turns a tap on a row into a call of
 * the open handler with that row's video id. loadViewImpl fills rows_, which pairs each row view
 * with its id, and both the tap handling and rowOf search that list. The tab bar is made while the
 * view loads but gets its tabs only in viewDidLoadImpl, which therefore relies on loadViewImpl
 * having run.
 */
#include "screens/HostHomeViewController.h"

#include "HostIdentity.h"
#include "foundation/NSString.h"
#include "pivot/HostTabs.h"
#include "uikit/UIDevice.h"
#include "uikit/UIColor.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UITapGestureRecognizer.h"
#include "watch/YTMainAppVideoPlayerOverlayView.h"

RT_DEFINE_CLASS(HostHomeViewController) {
  b.method<&HostHomeViewController::loadViewImpl>("loadView");
  b.method<&HostHomeViewController::viewDidLoadImpl>("viewDidLoad");
  b.method<&HostHomeViewController::rowTappedImpl>("rowTapped:");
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
  // Emptied first, so that loading the view again would not leave entries for rows of the earlier
  // view.
  rows_.clear();
  for (const auto& video : catalog_.videos) {
    auto row = make<UIView>(CGRectMake(0, y, width, kRowHeight));
    auto picture = make<UIImageView>(CGRectMake(16, 4, kThumbnailWidth, kRowHeight - 8));
    picture->setBackgroundColor(UIColor::colorWithWhite(0.9, 1));
    // The text starts at 16 + 80 + 8 = 104 and is width - 120 wide, which leaves 16 free at the
    // right: on a screen 390 wide it spans 104 to 374.
    auto line = make<UILabel>(CGRectMake(16 + kThumbnailWidth + 8, 0, width - 40 - kThumbnailWidth, kRowHeight));
    line->setText(ns(videoLine(video)));
    line->setFont(UIFont::systemFontOfSize(15));
    row->addSubview(picture);
    row->addSubview(line);
    row->addGestureRecognizer(UITapGestureRecognizer::initWithTarget(this, sel("rowTapped:")));
    root->addSubview(row);
    rows_.push_back({row, video.id});
    if (posters_) {
      // The picture may come long after this loop, so the callback holds the image view weakly: if
      // the row is gone by then, lock() gives nothing and the picture is dropped.
      Weak<UIImageView> shown(picture.get());
      posters_->request(video, [shown](UIImage* image) {
        if (auto view = shown.lock()) view->setImage(image);
      });
    }
    y += kRowHeight;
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

UIView* HostHomeViewController::rowOf(const std::string& id) const {
  for (const Row& r : rows_)
    if (r.id == id) return r.view.get();
  return nullptr;
}

// When the recognizer is not of the expected kind, tapped stays null and matches no row. The loop
// runs over a copy of rows_, so the id handed to open_ by reference stays valid even if the
// handler causes the rows to be rebuilt.
void HostHomeViewController::rowTappedImpl(id recognizer) {
  auto* tap = kindCast<UIGestureRecognizer>(recognizer);
  Ref<UIView> tapped = tap ? tap->view() : nullptr;
  for (const Row& r : std::vector<Row>(rows_))
    if (r.view.get() == tapped.get() && open_) return open_(r.id);
}

void HostHomeViewController::viewDidLoadImpl() {
  msg<void>(tabBar_, "setRenderer:", host::makeTabsRenderer());
}
