// The progress overlay in the picture of the screen: its bar and ring show the
// progress they are given, and the confirmation's seal is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KeyWindowTest.h"
#include "PictureProbe.h"
#include "hud/HUDView.h"
#include "uikit/ScreenPicture.h"
#include "uikit/UIImageView.h"

namespace {

using namespace picture_probe;

using HUDPictureTest = KeyWindowTest;

// On the row where the bar's track shows longest, the share of the bar that is
// filled (dark) against the whole bar (dark and track).
double filledShareOfBar(uikit::Painter& p) {
  int bestTrack = -1;
  double share = -1;
  for (double y = 300; y < 544; y += 0.5) {
    int dark = 0, track = 0;
    for (double x = 100; x < 290; x += 0.5) {
      const double l = lightness(p.pixelAt({x + 0.25, y + 0.25}));
      if (l < 0.3) ++dark;
      else if (l > 0.7 && l < 0.8) ++track;
    }
    if (track > bestTrack || (track == 0 && bestTrack <= 0 && dark > 150)) {
      bestTrack = track;
      share = dark + track > 0 ? static_cast<double>(dark) / (dark + track) : 0;
    }
  }
  return share;
}

TEST_F(HUDPictureTest, TheBarUnderTheLabelsShowsTheProgressObject) {
  for (int64_t done : {0, 150, 270}) {
    Ref<HUDView> hud = HUDView::showOverView(window, true);
    hud->mainLabel()->setText(ns("Downloading…"));
    auto progress = NSProgress::progressWithTotalUnitCount(300);
    hud->setProgressObject(progress);
    progress->setCompletedUnitCount(done);
    auto picture = uikit::pictureOfScreen();
    EXPECT_NEAR(filledShareOfBar(*picture), done / 300.0, 0.04) << done;
    hud->dismissAnimated(false);
  }
}

TEST_F(HUDPictureTest, TheRingFillsClockwiseFromTheTop) {
  struct Probe {
    double degrees;  // clockwise from twelve o'clock
    bool filled;
  };
  const Probe probes[] = {{20, true}, {80, true}, {100, false}, {200, false}, {340, false}};
  Ref<HUDView> hud = HUDView::showOverView(window, true);
  hud->setIndicatorMode(HUDIndicatorRing);
  hud->setProgress(0.25);
  auto picture = uikit::pictureOfScreen();
  // Alone in the box, the ring lies in the middle of the window.
  const CGPoint c{195, 422};
  for (const Probe& probe : probes) {
    const double t = (probe.degrees - 90) * std::numbers::pi / 180;
    const double l = lightness(picture->pixelAt({c.x + 16 * std::cos(t), c.y + 16 * std::sin(t)}));
    EXPECT_EQ(l < 0.4, probe.filled) << probe.degrees << " degrees: lightness " << l;
  }
}

TEST_F(HUDPictureTest, TheConfirmationShowsItsSealInASquareBox) {
  Ref<HUDView> hud = HUDView::showOverView(window, true);
  hud->setIndicatorMode(HUDIndicatorCustomView);
  hud->setCustomView(UIImageView::initWithImage(UIImage::systemImageNamed("checkmark.seal.fill")));
  hud->setSquare(true);
  hud->mainLabel()->setText(ns("Saved to Photos"));
  auto picture = uikit::pictureOfScreen();
  // The box: light grey on the white window, as wide as it is tall.
  auto isBezel = [&](double x, double y) {
    const double l = lightness(picture->pixelAt({x, y}));
    return l > 0.85 && l < 0.95;
  };
  double left = 390, right = 0, top = 844, bottom = 0;
  for (double x = 0; x < 390; x += 0.5)
    if (isBezel(x, 422)) left = std::min(left, x), right = std::max(right, x);
  for (double y = 0; y < 844; y += 0.5)
    if (isBezel(left + 3, y)) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_LT(left, right);
  EXPECT_GT(right - left, 100);
  EXPECT_NEAR(right - left, bottom - top, 4);
  // The seal: a dark disc with a light check inside it, above the label.
  auto seal = inkBox(*picture, CGRectMake(150, top, 90, (bottom - top) / 2 - 4), 0.5);
  ASSERT_TRUE(seal);
  EXPECT_NEAR(seal->size.width, 37, 3);
  const CGPoint mid = centreOf(*seal);
  EXPECT_LT(lightness(picture->pixelAt({mid.x, seal->origin.y + 4})), 0.5);
  EXPECT_GT(lightness(picture->pixelAt({mid.x - 0.5, mid.y + 8})), 0.8);
}

}  // namespace
