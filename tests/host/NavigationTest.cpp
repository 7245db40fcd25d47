// Getting around the host as a person does: a tap on a home row opens that
// video's watch screen, the watch screen's back button returns home; a press
// held too long or a finger that slides is no tap.
#include <gtest/gtest.h>

#include "ScratchHost.h"
#include "foundation/RunLoop.h"
#include "screens/HostScreens.h"
#include "uikit/LayoutPass.h"
#include "uikit/SimulatedUser.h"
#include "uikit/UIWindow.h"
#include "uikit/UITapGestureRecognizer.h"
#include "watch/YTMainAppVideoPlayerOverlayView.h"

namespace host {
namespace {

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    NSRunLoop::main()->useManualClock();
    Catalog c;
    c.videos = {testing::sampleVideo("clip1"), testing::sampleVideo("clip2")};
    screens_ = std::make_unique<HostScreens>(std::move(c));
    screens_->show();
  }
  void TearDown() override { screens_->window()->setHidden(true); }

  // The middle of a view, in window points.
  static CGPoint middleOf(UIView* view) {
    return view->convertPointToView(CGPointMake(view->bounds().size.width / 2, view->bounds().size.height / 2), nullptr);
  }

  // A finger down at `from`, up at `to` after `seconds`.
  static void touch(CGPoint from, CGPoint to, double seconds) {
    const double t = uikit::sim::now();
    ASSERT_TRUE(uikit::sim::touchDown(from, t));
    if (to.x != from.x || to.y != from.y) {
      ASSERT_TRUE(uikit::sim::touchMove(to, t + seconds / 2));
    }
    ASSERT_TRUE(uikit::sim::touchUp(to, t + seconds));
    uikit::runLayoutPass();
  }

  std::unique_ptr<HostScreens> screens_;
};

TEST_F(Navigation, ATapOnAHomeRowOpensItsVideoAndBackReturnsHome) {
  UIView* row = screens_->home()->rowOf("clip2");
  ASSERT_TRUE(row);
  touch(middleOf(row), middleOf(row), 0.1);
  ASSERT_TRUE(screens_->watching());
  EXPECT_EQ(screens_->watching()->video().id, "clip2");

  auto* overlay = kindCast<YTMainAppVideoPlayerOverlayView>(screens_->watching()->view().get());
  ASSERT_TRUE(overlay);
  touch(middleOf(overlay->backButton()), middleOf(overlay->backButton()), 0.1);
  EXPECT_FALSE(screens_->watching());
  EXPECT_NE(screens_->screenText().find("clip1  "), std::string::npos) << screens_->screenText();

  // The step's way back: the same, and an error where there is nothing to go back from.
  ASSERT_TRUE(screens_->openVideo("clip1"));
  EXPECT_TRUE(screens_->goBack());
  EXPECT_FALSE(screens_->watching());
  auto again = screens_->goBack();
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message.find("nothing to go back from"), std::string::npos);
}

struct NotATap {
  const char* what;
  CGFloat slide;   // points the finger moves
  double seconds;  // how long it stays down
};

TEST_F(Navigation, APressHeldLongOrAFingerThatSlidesOpensNothing) {
  UIView* row = screens_->home()->rowOf("clip1");
  ASSERT_TRUE(row);
  const NotATap cases[] = {
      {"held past a tap", 0, UITapGestureRecognizer::kMaximumTapDuration + 0.3},
      {"slid away", 3 * UITapGestureRecognizer::kAllowableMovement, 0.1},
  };
  for (const auto& c : cases) {
    const CGPoint at = middleOf(row);
    touch(at, CGPointMake(at.x + c.slide, at.y), c.seconds);
    EXPECT_FALSE(screens_->watching()) << c.what;
  }
  // And the row still takes a tap afterwards.
  touch(middleOf(row), middleOf(row), 0.1);
  EXPECT_TRUE(screens_->watching());
}

}  // namespace
}  // namespace host
