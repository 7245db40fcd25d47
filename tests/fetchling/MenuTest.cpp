// The long-press menu, the audio choice and the quality menu.
#include <gtest/gtest.h>

#include "FetchlingHost.h"
#include "foundation/DeviceSettings.h"
#include "foundation/NSLog.h"
#include "foundation/NSURL.h"
#include "uikit/UIImpactFeedbackGenerator.h"
#include "uikit/UIKit.h"

namespace fetchling_test {

// The host's watch screen with a plain view in place of the player overlay.
class PlainViewWatchController : public YTMainAppVideoPlayerOverlayViewController {
  RT_DECLARE_CLASS(PlainViewWatchController, YTMainAppVideoPlayerOverlayViewController)
 public:
  using YTMainAppVideoPlayerOverlayViewController::YTMainAppVideoPlayerOverlayViewController;

 private:
  // The parent's loadView is never called from here, so the player overlay view is not built and
  // the controller keeps everything else of the watch screen.
  void loadViewImpl() { setView(make<UIView>(UIScreen::mainScreen()->bounds())); }
};

// No C++ code calls loadViewImpl directly. It takes effect through this binding to the "loadView"
// selector, so dropping the line would bring back the inherited view and empty the test of
// meaning.
RT_DEFINE_CLASS(PlainViewWatchController) { b.method<&PlainViewWatchController::loadViewImpl>("loadView"); }

namespace {

// A null or non-NSURL answer becomes "", so a test can compare against "" to say that no audio was
// chosen.
std::string audioURLOf(id controller) {
  auto url = kindCast<NSURL>(msg<id>(controller, "audioURL"));
  return url ? url->text() : "";
}

// Does nothing unless an alert controller is on top. The dismissal goes through the presenting
// controller and is not animated, so the next step need not wait for an animation.
void dismissSheet() {
  if (auto top = kindCast<UIAlertController>(uikit::sim::topPresentedController()))
    msg<void>(msg<id>(top, "presentingViewController"), "dismissViewControllerAnimated:completion:", false,
              static_cast<Block<void()>*>(nullptr));
}

TEST(LongPress, AShortTapOpensNoMenuAndCancelCloses) {
  auto* c = openVideo("clip");
  CGRect frame = msg<CGRect>(msg<id>(c, "view"), "frame");
  CGPoint p{frame.size.width / 2, frame.size.height / 2};
  ASSERT_TRUE(uikit::sim::touchDown(p, uikit::sim::now()).ok());
  // The predicate never holds, so this just keeps the run loop turning for 0.1 seconds with the
  // finger down. The result is ignored because it can only be false.
  runUntil([] { return false; }, 0.1);
  ASSERT_TRUE(uikit::sim::touchUp(p, uikit::sim::now()).ok());
  // Waits on after the finger is lifted, so that a menu opened late by a pending timer would still
  // be caught by the next check.
  runUntil([] { return false; }, 0.6);
  EXPECT_EQ(kindCast<UIAlertController>(uikit::sim::topPresentedController()), nullptr);

  ASSERT_TRUE(longPressPlayer());
  ASSERT_TRUE(pick("Cancel"));
  EXPECT_EQ(kindCast<UIAlertController>(uikit::sim::topPresentedController()), nullptr);
  EXPECT_FALSE(documentsHold("Ostrelle.m4a")) << "nothing downloads";
}

TEST(LongPress, DoesNothingOnAControllerWhoseViewIsNoPlayerOverlay) {
  openVideo("clip");
  auto* home = world().screens->home();
  // The screen shown by openVideo has to go first, because home is about to present the plain
  // controller in its place.
  home->dismissViewControllerAnimated(false, nullptr);
  auto plain = make<PlainViewWatchController>(*world().screens->catalog().find("clip"));
  Ref<UIView> view = plain->view();  // loads it: the hooked viewDidLoad runs
  Ref<NSArray> recognisers = view->gestureRecognizers();
  // A null array and an empty one both count as having no recognisers.
  EXPECT_TRUE(!recognisers || recognisers->count() == 0) << "a recogniser on a view that is no player overlay";
  home->presentViewController(plain, false, nullptr);
  ASSERT_EQ(home->presentedViewController().get(), plain.get());
  // The layout pass comes before the frame is read, so the touch lands in the middle of the view
  // as it is finally laid out.
  uikit::layoutEverythingNow();

  CGRect frame = view->frame();
  CGPoint middle{frame.size.width / 2, frame.size.height / 2};
  ASSERT_TRUE(uikit::sim::touchDown(middle, uikit::sim::now()).ok());
  // The finger stays down for the whole wait. runUntil returns true as soon as a menu appears, so
  // false means that 1.5 seconds of holding opened none.
  EXPECT_FALSE(runUntil([] { return kindCast<UIAlertController>(uikit::sim::topPresentedController()) != nullptr; },
                        1.5))
      << "a held press opened a menu";
  ASSERT_TRUE(uikit::sim::touchUp(middle, uikit::sim::now()).ok());
  home->dismissViewControllerAnimated(false, nullptr);
}

struct AudioCase {
  const char* video;
  const char* audioFile;  // the chosen stream's file; "" for none
  // The expected sheet titles in order, with "Cancel" last. Equal titles are kept, as in the
  // "itags" case, which lists 720p twice.
  std::vector<std::string> qualities;
  const char* alert = "";  // when no menu is shown
};

// Each case goes through the whole path on its own: open the video, hold, pick the download entry,
// then compare either the quality sheet or the alert. The video name is added to the messages to
// tell which case failed.
TEST(AudioChoice, TakesItag140ElseTheBestMpeg4StreamElseTellsTheUser) {
  const AudioCase cases[] = {
      {"clip", "clip-audio.m4a", {"240p", "Cancel"}},
      {"queued", "clip-audio.m4a", {"240p", "Cancel"}},
      {"itags", "clip-audio.m4a", {"1080p", "720p", "720p", "Cancel"}},
      {"no140", "clip-audio.m4a", {"240p", "Cancel"}},  // itag 141: the highest audio/mp4 rate
      {"noaudio", "", {}, "This video offers no audio stream that can be saved."},
      // No player: the haptic tap and the length line only; no audio stream is
      // missing, so the user is told nothing.
      {"noplayer", "", {}, ""},
  };
  for (const auto& c : cases) {
    fdn::LogCapture log(false);
    auto* controller = openVideo(c.video);
    ASSERT_TRUE(longPressPlayer()) << c.video;
    // Cleared after the long press and before the pick, so a tap counted below can only come from
    // picking the entry.
    uikit::clearHapticTaps();
    ASSERT_TRUE(pick("Download video")) << c.video;
    // One medium tap as the entry is picked, whatever the player offers.
    auto taps = uikit::hapticTaps();
    ASSERT_EQ(taps.size(), 1u) << c.video;
    EXPECT_EQ(taps[0].style, UIImpactFeedbackStyleMedium) << c.video;
    EXPECT_TRUE(log.contains("qd | 视频总长度 : ")) << c.video;
    // Tests the first character: "" selects the branch that expects no audio address, no menu and
    // the case's alert text.
    if (*c.audioFile) {
      EXPECT_EQ(audioURLOf(controller), served(c.audioFile)) << c.video;
      EXPECT_EQ(sheetTitles(), c.qualities) << c.video;
      // The sheet must be closed before the next case, or it would still be the top controller
      // when the next video opens.
      dismissSheet();
    } else {
      EXPECT_EQ(audioURLOf(controller), "") << c.video;
      EXPECT_EQ(sheetTitles(), std::vector<std::string>{}) << c.video << ": no menu";
      // An expected "" means that no alert was shown, which is how "noplayer" differs from
      // "noaudio".
      EXPECT_EQ(takeAlert(), c.alert) << c.video;
    }
  }
}

TEST(Popover, AnchorsToTheViewOnALargeScreen) {
  fdn::DeviceSettings::set(fdn::DeviceSettings::kInterfaceIdiom, fdn::Value("pad"));
  auto* c = openVideo("clip");
  ASSERT_TRUE(longPressPlayer());
  auto sheet = kindCast<UIAlertController>(uikit::sim::topPresentedController());
  ASSERT_TRUE(sheet);
  auto popover = sheet->popoverPresentationController();
  ASSERT_TRUE(popover);
  CGRect frame = msg<CGRect>(msg<id>(c, "view"), "frame");
  CGRect r = popover->sourceRect();
  // The anchor starts one twentieth into the view but keeps the view's full size. For a view of
  // 1000 by 700 the rectangle is at (50, 35) and still measures 1000 by 700.
  EXPECT_DOUBLE_EQ(r.origin.x, frame.size.width / 20);
  EXPECT_DOUBLE_EQ(r.origin.y, frame.size.height / 20);
  EXPECT_DOUBLE_EQ(r.size.width, frame.size.width);
  EXPECT_DOUBLE_EQ(r.size.height, frame.size.height);
  // Zero permits no arrow direction, so the popover is drawn without an arrow.
  EXPECT_EQ(popover->permittedArrowDirections(), 0UL);
  EXPECT_EQ(popover->sourceView().get(), msg<id>(c, "view").get());
  dismissSheet();
  // The same controller is used again without reopening the video, so the idiom has to be read at
  // each long press. This also leaves the device a phone for the tests that follow.
  fdn::DeviceSettings::set(fdn::DeviceSettings::kInterfaceIdiom, fdn::Value("phone"));
  ASSERT_TRUE(longPressPlayer());
  EXPECT_FALSE(kindCast<UIAlertController>(uikit::sim::topPresentedController())->popoverPresentationController())
      << "a phone shows the sheet without a popover";
  dismissSheet();
}

}  // namespace
}  // namespace fetchling_test
