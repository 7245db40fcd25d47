// The progress overlay: showing over a view, what it shows, dismissal now and
// after a delay, and touches passing through it.
#include <gtest/gtest.h>

#include "KeyWindowTest.h"
#include "Recorders.h"
#include "hud/HUDView.h"
#include "uikit/Screen.h"
#include "uikit/ScreenText.h"
#include "uikit/SimulatedUser.h"
#include "uikit/UIImageView.h"
#include "uikit/UILongPressGestureRecognizer.h"

namespace {

using HUDViewTest = KeyWindowTest;

// The overlay's box on the text screen: what follows the window's frame.
std::string overlayBox() {
  std::string screen = renderScreen();
  // The inner find gives the end of the frame's top border and the outer one, starting past it,
  // the end of the bottom border. What follows is the overlay, or an empty string when none is
  // shown.
  size_t frameEnd = screen.find("+\n", screen.find("+\n") + 2);
  return screen.substr(frameEnd + 2);
}

TEST_F(HUDViewTest, ShowsOnTopOfTheView) {
  root->view()->addSubview(make<UIView>(CGRectMake(0, 0, 50, 50)));
  Ref<HUDView> hud = HUDView::showOverView(window, true);
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->superview().get(), window.get());
  // The last subview is drawn on top, so the overlay must be at the back of the list.
  EXPECT_EQ(window->subviewList().back().get(), hud.get());
  EXPECT_EQ(hud->frame(), window->bounds());
  EXPECT_EQ(hud->indicatorMode(), HUDIndicatorSpinner);
  EXPECT_TRUE(hud->isUserInteractionEnabled());
  // Without a view to cover, no overlay is made.
  EXPECT_FALSE(HUDView::showOverView(nullptr, true));
}

TEST_F(HUDViewTest, TheDownloadOverlayOnScreen) {
  Ref<HUDView> hud = HUDView::showOverView(window, true);
  hud->setIndicatorMode(HUDIndicatorSpinner);
  hud->mainLabel()->setText(ns("Downloading"));
  auto progress = NSProgress::progressWithTotalUnitCount(300);
  hud->setProgressObject(progress);
  // The count changes after the object was handed over, and the bar still shows it: 150 of 300
  // fills 14 of the 28 cells. The bar appears under the labels although the mode is the spinner.
  progress->setCompletedUnitCount(150);
  hud->detailsLabel()->setText(ns("50%"));
  EXPECT_EQ(overlayBox(),
            "             +--------------------------------+\n"
            "             | (spinning)                     |\n"
            "             | Downloading                    |\n"
            "             | 50%                            |\n"
            "             | [##############..............] |\n"
            "             +--------------------------------+\n");
}

struct IndicatorCase {
  const char* name;
  long mode;
  // The first line inside the box, without its border and padding.
  const char* firstLine;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const IndicatorCase& c, std::ostream* os) { *os << c.name; }

class Indicators : public KeyWindowTest, public ::testing::WithParamInterface<IndicatorCase> {};

// Progress, custom view and label are set in every mode, so the mode alone decides what comes
// first. With 0.25 the bar fills 7 of its 28 cells, and the text-only mode starts straight with
// the label.
TEST_P(Indicators, ShowTheModeAboveTheLabels) {
  Ref<HUDView> hud = HUDView::showOverView(window, false);
  hud->setIndicatorMode(GetParam().mode);
  hud->setProgress(0.25);
  hud->setCustomView(UIImageView::initWithImage(UIImage::systemImageNamed(ns("checkmark.seal.fill").get())));
  hud->mainLabel()->setText(ns("Label"));
  std::string box = overlayBox();
  // Skips the top border and the left edge of the first line. The right edge and the padding
  // before it are then stripped from the end, so the expected text doesn't depend on the box's
  // width.
  std::string first = box.substr(box.find("| ") + 2);
  first = first.substr(0, first.find('\n'));
  while (!first.empty() && (first.back() == ' ' || first.back() == '|')) first.pop_back();
  EXPECT_EQ(first, GetParam().firstLine) << box;
}

INSTANTIATE_TEST_SUITE_P(Modes, Indicators,
                         ::testing::Values(IndicatorCase{"Spinner", HUDIndicatorSpinner, "(spinning)"},
                                           IndicatorCase{"Pie", HUDIndicatorPie, "(25%)"},
                                           IndicatorCase{"Bar", HUDIndicatorBar, "[#######.....................]"},
                                           IndicatorCase{"Ring", HUDIndicatorRing, "(25%)"},
                                           IndicatorCase{"CustomView", HUDIndicatorCustomView,
                                                         "[image checkmark.seal.fill]"},
                                           IndicatorCase{"TextOnly", HUDIndicatorTextOnly, "Label"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A progress object takes precedence over the number set by hand, which is kept and returns once
// the object is removed. The fraction is read afresh at each call and held to 1: 450 of 300 would
// be 1.5.
TEST_F(HUDViewTest, ProgressIsTheObjectsFractionAsItStands) {
  Ref<HUDView> hud = HUDView::showOverView(window, false);
  hud->setProgress(0.4);
  EXPECT_DOUBLE_EQ(hud->progress(), 0.4);
  auto progress = NSProgress::progressWithTotalUnitCount(300);
  hud->setProgressObject(progress);
  EXPECT_EQ(hud->progressObject(), progress);
  EXPECT_DOUBLE_EQ(hud->progress(), 0.0);
  progress->setCompletedUnitCount(200);
  EXPECT_DOUBLE_EQ(hud->progress(), 200.0 / 300.0);
  progress->setCompletedUnitCount(450);
  EXPECT_DOUBLE_EQ(hud->progress(), 1.0) << "shown no further than full";
  hud->setProgressObject(nullptr);
  EXPECT_DOUBLE_EQ(hud->progress(), 0.4);
}

TEST_F(HUDViewTest, DismissingTakesItOffTheWindow) {
  // This reference keeps the overlay alive after the window lets go of it, so the second dismissal
  // has an object to act on.
  Ref<HUDView> hud = HUDView::showOverView(window, true);
  hud->dismissAnimated(true);
  EXPECT_FALSE(hud->superview());
  EXPECT_EQ(overlayBox(), "");
  hud->dismissAnimated(true);  // a second time does nothing
}

TEST_F(HUDViewTest, DismissingAfterADelayGoesByTheRunLoopsClock) {
  // A weak reference shows whether the overlay still exists without keeping it alive, so the test
  // can tell that the dismissal frees it and doesn't just hide it.
  Weak<HUDView> watched;
  {
    Ref<HUDView> hud = HUDView::showOverView(window, true);
    hud->setSquare(true);
    hud->dismissAnimatedAfterDelay(true, 1.0);
    watched = hud;
  }  // nobody but the window holds it now
  // The clock is moved by hand, so no real time passes. The two steps add up to the delay of 1.0,
  // with the first stopping just short of it.
  NSRunLoop::main()->advanceClock(0.99);
  ASSERT_TRUE(watched.lock()) << "gone too early";
  EXPECT_TRUE(watched.lock()->superview());
  NSRunLoop::main()->advanceClock(0.01);
  EXPECT_FALSE(watched.lock()) << "still there after the delay";
}

TEST_F(HUDViewTest, ALaterDelayReplacesAnEarlierOne) {
  Ref<HUDView> hud = HUDView::showOverView(window, true);
  hud->dismissAnimatedAfterDelay(true, 1.0);
  hud->dismissAnimatedAfterDelay(true, 3.0);
  // At 2.0 the first delay would have run out, so an overlay still in place shows that it was
  // cancelled. The next step reaches 3.0.
  NSRunLoop::main()->advanceClock(2.0);
  EXPECT_TRUE(hud->superview());
  NSRunLoop::main()->advanceClock(1.0);
  EXPECT_FALSE(hud->superview());
}

TEST_F(HUDViewTest, TouchesPassOnlyWhenTheOverlayTakesNone) {
  auto target = make<GestureTarget>();
  root->view()->addGestureRecognizer(
      UILongPressGestureRecognizer::initWithTarget(target, sel("longPressAction:")));
  Ref<HUDView> hud = HUDView::showOverView(window, true);
  for (bool passes : {false, true}) {
    SCOPED_TRACE(passes ? "touch-passing" : "touch-taking");
    // The recorder is shared by both rounds, so calls from one must not count in the next.
    target->calls.clear();
    hud->setUserInteractionEnabled(!passes);
    double t = uikit::sim::now();
    ASSERT_TRUE(uikit::sim::touchDown({100, 100}, t));
    // The finger stays down for 0.8 seconds, long enough for the long press to be recognised
    // whenever the touch reaches the view below.
    ASSERT_TRUE(uikit::sim::touchUp({100, 100}, t + 0.8));
    EXPECT_EQ(target->calls.empty(), !passes);
  }
}

TEST_F(HUDViewTest, ASquareOverlayIsAsTallAsItIsWide) {
  Ref<HUDView> hud = HUDView::showOverView(window, true);
  hud->setIndicatorMode(HUDIndicatorCustomView);
  hud->setCustomView(UIImageView::initWithImage(UIImage::systemImageNamed(ns("checkmark.seal.fill").get())));
  hud->mainLabel()->setText(ns("Saved"));
  hud->setSquare(true);
  std::string box = overlayBox();
  // The limit of 200 columns is wider than the box, so the text is split only at its newlines.
  std::vector<std::string> lines = uikit::wrapText(box, 200);
  lines.pop_back();  // after the last newline
  // Measured from the box's left corner, leaving out the indent that centres it. The loop below
  // holds every line to this same width.
  size_t width = uikit::displayWidth(lines[0]) - lines[0].find('+');
  for (const std::string& l : lines) EXPECT_EQ(uikit::displayWidth(l) - l.find_first_not_of(' '), width) << box;
  // A character cell counts as twice as tall as it is wide, so a square has about two columns per
  // line, give or take one: 10 lines allow 19 to 21 columns.
  EXPECT_LE(width, 2 * lines.size() + 1) << box;
  EXPECT_GE(width + 1, 2 * lines.size()) << box;
  EXPECT_NE(box.find("Saved"), std::string::npos);
}

}  // namespace
