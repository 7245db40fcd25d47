// The long-press recogniser's states for the ways a finger can touch, hold,
// move and lift, on the main run loop's manual clock.
#include <gtest/gtest.h>

#include "KeyWindowTest.h"
#include "Recorders.h"
#include "uikit/SimulatedUser.h"
#include "uikit/UILongPressGestureRecognizer.h"

namespace {

// What a step does to its finger; run() turns each value into one call on the simulated user.
enum class Phase { Down, Move, Up, Cancel };

// One touch event. The finger number keeps touches apart that are down together; cases with one
// finger leave it at 0.
struct Step {
  Phase phase;
  double at;  // seconds after the first touch
  CGPoint point;
  int finger = 0;
};

// A press and the states its action must report, in order; an empty list means the action is never
// called. The name becomes part of the gtest name, so it must be unique and made of letters,
// digits and underscores.
struct PressCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<long> reported;
};

// Typed long to match the elements of GestureTarget::states(), so that they can stand in braced
// lists without a narrowing conversion.
constexpr long kBegan = UIGestureRecognizerStateBegan;
constexpr long kChanged = UIGestureRecognizerStateChanged;
constexpr long kEnded = UIGestureRecognizerStateEnded;
constexpr long kCancelled = UIGestureRecognizerStateCancelled;

// In window coordinates. The press view covers x 0 to 300 and y 100 to 300 there, so this point is
// (100, 50) within it.
const CGPoint kInside{100, 150};

const PressCase kCases[] = {
    {"ShortTap", {{Phase::Down, 0, kInside}, {Phase::Up, 0.2, kInside}}, {}},
    {"LiftJustBeforeMinimum", {{Phase::Down, 0, kInside}, {Phase::Up, 0.499, kInside}}, {}},
    {"HoldPastMinimum", {{Phase::Down, 0, kInside}, {Phase::Up, 0.8, kInside}}, {kBegan, kEnded}},
    {"LiftAtMinimum", {{Phase::Down, 0, kInside}, {Phase::Up, 0.5, kInside}}, {kBegan, kEnded}},
    {"HoldThenMoveFar",
     {{Phase::Down, 0, kInside},
      {Phase::Move, 0.6, {160, 150}},
      {Phase::Move, 0.7, {250, 250}},
      {Phase::Up, 0.8, {250, 250}}},
     {kBegan, kChanged, kChanged, kEnded}},
    {"MoveWithinAllowance",
     {{Phase::Down, 0, kInside}, {Phase::Move, 0.2, {106, 158}}, {Phase::Up, 0.8, {106, 158}}},
     {kBegan, kEnded}},
    {"MovePastAllowance",
     {{Phase::Down, 0, kInside}, {Phase::Move, 0.2, {110.5, 150}}, {Phase::Up, 0.8, {110.5, 150}}},
     {}},
    {"MoveAwayAndBack",
     {{Phase::Down, 0, kInside},
      {Phase::Move, 0.1, {140, 150}},
      {Phase::Move, 0.2, kInside},
      {Phase::Up, 1.0, kInside}},
     {}},
    {"CancelledAfterBegan", {{Phase::Down, 0, kInside}, {Phase::Cancel, 0.7, kInside}}, {kBegan, kCancelled}},
    {"CancelledBeforeBegan", {{Phase::Down, 0, kInside}, {Phase::Cancel, 0.3, kInside}}, {}},
    {"TwoFingers",
     {{Phase::Down, 0, kInside, 0},
      {Phase::Down, 0.1, {150, 150}, 1},
      {Phase::Up, 0.8, kInside, 0},
      {Phase::Up, 0.8, {150, 150}, 1}},
     {}},
    {"OutsideTheView", {{Phase::Down, 0, {100, 600}}, {Phase::Up, 0.8, {100, 600}}}, {}},
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of PressCase;
// failures then print the case's name instead of its bytes.
void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class LongPressTest : public KeyWindowTest {
 protected:
  // The base must run first, since root comes from it. The selector must be the one GestureTarget
  // registers, or its action method is not reached.
  void SetUp() override {
    KeyWindowTest::SetUp();
    target = make<GestureTarget>();
    pressView = make<UIView>(CGRectMake(0, 100, 300, 200));
    root->view()->addSubview(pressView);
    recognizer = UILongPressGestureRecognizer::initWithTarget(target, sel("longPressAction:"));
    pressView->addGestureRecognizer(recognizer);
  }

  // Step times count from the clock's reading on entry, so a test may call this more than once.
  // The clock is not advanced here by hand; a hold is just the gap between the times passed on.
  void run(const std::vector<Step>& steps) {
    double t0 = uikit::sim::now();
    for (const Step& s : steps) {
      fdn::Status st;
      switch (s.phase) {
        case Phase::Down: st = uikit::sim::touchDown(s.point, t0 + s.at, s.finger); break;
        case Phase::Move: st = uikit::sim::touchMove(s.point, t0 + s.at, s.finger); break;
        case Phase::Up: st = uikit::sim::touchUp(s.point, t0 + s.at, s.finger); break;
        case Phase::Cancel: st = uikit::sim::touchCancel(t0 + s.at, s.finger); break;
      }
      // Leaves only run() on failure, not the test that called it, so the caller's expectations
      // are still checked after a step that was refused.
      ASSERT_TRUE(st) << st.error().message;
    }
  }

  Ref<GestureTarget> target;
  Ref<UIView> pressView;
  Ref<UILongPressGestureRecognizer> recognizer;
};

class LongPressCases : public LongPressTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(LongPressCases, ReportTheStatesOfThePress) {
  run(GetParam().steps);
  EXPECT_EQ(target->states(), GetParam().reported);
  // Holds for presses that ended, were cancelled or never began; without the return to Possible
  // the next press could not be recognised.
  EXPECT_EQ(recognizer->state(), UIGestureRecognizerStatePossible) << "not reset after the press";
}

INSTANTIATE_TEST_SUITE_P(Presses, LongPressCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LongPressTest, DefaultsAreThePlatforms) {
  EXPECT_DOUBLE_EQ(recognizer->minimumPressDuration(), 0.5);
  EXPECT_DOUBLE_EQ(recognizer->allowableMovement(), 10.0);
  EXPECT_EQ(recognizer->numberOfTouchesRequired(), 1UL);
}

TEST_F(LongPressTest, BeginsWhileTheFingerIsStillDown) {
  double t0 = uikit::sim::now();
  ASSERT_TRUE(uikit::sim::touchDown(kInside, t0));
  // Goes 0.1 seconds past the minimum with no touch event in between. The recorded time must still
  // be t0 + 0.5, the moment the press was due, not the time at which the clock stops.
  NSRunLoop::main()->advanceClock(0.6);
  ASSERT_EQ(target->states(), std::vector<long>{kBegan});
  EXPECT_DOUBLE_EQ(target->calls[0].time, t0 + 0.5);
  EXPECT_EQ(recognizer->state(), kBegan);
  ASSERT_TRUE(uikit::sim::touchUp(kInside, t0 + 0.6));
}

TEST_F(LongPressTest, RecognisesEachPressAgain) {
  // Both presses are held for 0.7 seconds; the second runs from 1.0 to 1.7 on the same time base.
  run({{Phase::Down, 0, kInside}, {Phase::Up, 0.7, kInside}, {Phase::Down, 1.0, kInside}, {Phase::Up, 1.7, kInside}});
  EXPECT_EQ(target->states(), (std::vector<long>{kBegan, kEnded, kBegan, kEnded}));
}

TEST_F(LongPressTest, TouchesOfASubviewReachTheRecogniserOfItsAncestor) {
  auto child = make<UIView>(CGRectMake(50, 20, 100, 100));
  pressView->addSubview(child);
  // The child covers (50, 120) to (150, 220) in the window, so (60, 130) lands on it and not
  // directly on the press view. Less the press view's origin (0, 100), the location is (60, 30).
  run({{Phase::Down, 0, {60, 130}}, {Phase::Up, 0.8, {60, 130}}});
  EXPECT_EQ(target->states(), (std::vector<long>{kBegan, kEnded}));
  EXPECT_EQ(recognizer->locationInView(pressView).x, 60);
  EXPECT_EQ(recognizer->locationInView(pressView).y, 30);
}

TEST_F(LongPressTest, ViewsThatTakeNoTouchesLetThemThrough) {
  // A view on top that takes touches hides the press view; one that does not, or
  // is hidden, lets the touch through.
  struct Cover {
    const char* name;
    bool hidden;
    bool interactive;
    bool pressReachesBeneath;
  };
  const Cover covers[] = {{"opaque", false, true, false},
                          {"not interactive", false, false, true},
                          {"hidden", true, true, true}};
  for (const Cover& c : covers) {
    SCOPED_TRACE(c.name);
    // The target is shared by all rounds, so calls from an earlier cover would otherwise count for
    // this one.
    target->calls.clear();
    auto cover = make<UIView>(CGRectMake(0, 0, 390, 844));
    cover->setHidden(c.hidden);
    cover->setUserInteractionEnabled(c.interactive);
    // Added to the window after root's view, and therefore in front of it and of the press view.
    window->addSubview(cover);
    run({{Phase::Down, 0, kInside}, {Phase::Up, 0.8, kInside}});
    EXPECT_EQ(!target->calls.empty(), c.pressReachesBeneath);
    // Left in place, the opaque first cover would still lie over the press view in the later
    // rounds.
    cover->removeFromSuperview();
  }
}

TEST_F(LongPressTest, ADisabledRecogniserReportsNothing) {
  // The press that follows is the one of HoldPastMinimum, which reports two states when the
  // recogniser is enabled.
  recognizer->setEnabled(false);
  run({{Phase::Down, 0, kInside}, {Phase::Up, 0.8, kInside}});
  EXPECT_TRUE(target->calls.empty());
}

TEST_F(LongPressTest, TouchingTwiceWithOneFingerIsAnError) {
  double t0 = uikit::sim::now();
  ASSERT_TRUE(uikit::sim::touchDown(kInside, t0));
  // Finger 0 is already down, so this touch is refused; so is the lift of finger 3 below, which
  // never touched. Neither error disturbs the first touch, which can still be lifted.
  EXPECT_FALSE(uikit::sim::touchDown(kInside, t0));
  EXPECT_FALSE(uikit::sim::touchUp(kInside, t0, 3));
  ASSERT_TRUE(uikit::sim::touchUp(kInside, t0));
}

}  // namespace
