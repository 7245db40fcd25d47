/*
 * Carries out parsed steps as calls on the host's screens, the simulated user and the main run
 * loop. run() is the way in: it settles the loop, picks one private method by the step's type, and
 * settles again before handing back that method's status. Steps that take time run the main loop
 * rather than block the thread. The album baseline, the quit flag and the picture series are what
 * one step leaves behind for later ones.
 */
#include "sim/Steps.h"

#include <cstdio>

#include "foundation/NSString.h"
#include "foundation/RunLoop.h"
#include "screens/HostScreens.h"
#include "sim/Album.h"
#include "sim/Conditions.h"
#include "sim/ProgressLine.h"
#include "sim/StepHelp.h"
#include "sim/TerminalText.h"
#include "sim/Touches.h"
#include "uikit/LayoutPass.h"
#include "uikit/SimulatedUser.h"
#include "uikit/UIAlertView.h"

namespace host::sim {
namespace {

// Work that keeps posting more work (a repeating timer of 0 s) must not hold a
// step forever: settling stops after this many turns.
constexpr int kSettleTurns = 1000;

// %g drops trailing zeros: 30.0 reads "30 s" and 0.5 reads "0.5 s".
std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", s);
  return text;
}

}  // namespace

StepRunner::StepRunner(HostScreens& screens, std::ostream& out)
    : screens_(screens), out_(out), albumSeen_(albumItems().size()) {}

// Flushed so that the line is out before its step starts, which may hold the thread for a long
// time.
void StepRunner::echo(const std::string& line) { out_ << "> " << printable(line) << "\n" << std::flush; }

// The turns run in the loop's condition, hence the empty body. A turn that returns false ends it
// early; otherwise kSettleTurns does.
void StepRunner::settle() {
  for (int i = 0; i < kSettleTurns && NSRunLoop::main()->runOnce(0); ++i) {
  }
}

fdn::Status StepRunner::run(const Step& step) {
  FDN_ASSERT_MAIN_THREAD();
  // Work already due runs first, so the step acts on the screen as that work leaves it.
  settle();
  fdn::Status result = std::visit(
      [this](const auto& s) -> fdn::Status {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, OpenStep>) return open(s);
        else if constexpr (std::is_same_v<S, LongPressStep>) return longPress(s);
        else if constexpr (std::is_same_v<S, TapStep>) return tap(s);
        else if constexpr (std::is_same_v<S, TapFirstStep>) return tapFirst();
        else if constexpr (std::is_same_v<S, WaitUntilStep>) return waitUntil(s);
        else if constexpr (std::is_same_v<S, ScreenStep>) return screen();
        else if constexpr (std::is_same_v<S, LayoutStep>) return layout();
        else if constexpr (std::is_same_v<S, AlbumStep>) return album();
        else if constexpr (std::is_same_v<S, SleepStep>) return sleep(s);
        else if constexpr (std::is_same_v<S, SnapshotStep>) return snapshot(s);
        else if constexpr (std::is_same_v<S, HelpStep>) return help();
        else if constexpr (std::is_same_v<S, BackStep>) return back();
        else {
          // Whatever type has no branch above lands here and ends the session, so a step type
          // added to Step needs its own branch.
          quit_ = true;
          return {};
        }
      },
      step);
  // Runs after a failed step too; the status was taken before and is not changed by it.
  settle();
  return result;
}

fdn::Status StepRunner::open(const OpenStep& s) {
  if (auto st = screens_.openVideo(s.video); !st) return fdn::makeError("open: " + st.error().message);
  return {};
}

fdn::Status StepRunner::back() {
  if (auto st = screens_.goBack(); !st) return fdn::makeError("back: " + st.error().message);
  return {};
}

fdn::Status StepRunner::longPress(const LongPressStep& s) {
  if (auto st = pressAndHold(CGPointMake(s.x, s.y), s.seconds); !st)
    return fdn::makeError("long-press: " + st.error().message);
  return {};
}

fdn::Status StepRunner::tap(const TapStep& s) {
  // This error stands when neither kind of alert is up; otherwise the result of the pick replaces
  // it. An alert view is asked for first, so it gets the tap when both are present.
  fdn::Status picked = fdn::makeError("no sheet or alert on screen to pick \"" + s.title + "\" from");
  if (uikit::sim::topAlertView()) picked = uikit::sim::tapAlertViewButton(s.title);
  else if (presentedAlertController()) picked = uikit::sim::pickAlertAction(s.title);
  if (!picked) return fdn::makeError("tap: " + picked.error().message);
  return {};
}

fdn::Status StepRunner::tapFirst() {
  if (Ref<UIAlertView> alert = uikit::sim::topAlertView()) {
    // Goes by index because the cancel button is known only by its index. With cancel at 0, button
    // 1 is tapped.
    for (long i = 0; i < alert->numberOfButtons(); ++i) {
      if (i == alert->cancelButtonIndex()) continue;
      alert->tapButton(i);
      return {};
    }
    return fdn::makeError("tap-first: the alert has no button but its cancel button");
  }
  if (Ref<UIAlertController> alert = presentedAlertController()) {
    // Walks a copy of the list, whose Ref keeps the picked action alive while pickAction() runs,
    // whatever becomes of the controller's own list.
    for (const Ref<UIAlertAction>& action : std::vector<Ref<UIAlertAction>>(alert->actionList())) {
      // Disabled entries are passed over as well as cancel entries.
      if (action->style() == UIAlertActionStyleCancel || !action->isEnabled()) continue;
      alert->pickAction(action);
      return {};
    }
    return fdn::makeError("tap-first: the sheet has no entry but its cancel entry");
  }
  return fdn::makeError("tap-first: no sheet or alert on screen");
}

// Waits by running the main loop until the condition holds, the timeout passes or, for the album
// only, an alert shows up. The progress line is updated at each check of the condition, so it
// moves only as often as the loop checks.
fdn::Status StepRunner::waitUntil(const WaitUntilStep& s) {
  ProgressLine progress(out_);
  auto holds = [&] {
    progress.update();
    // The overlay's progress is a fraction and the step's figure a percentage: 0.5 gives 50, which
    // meets "progress 50" but not "progress 51".
    if (s.condition == WaitCondition::Progress) return shownOverlayProgress() * 100 >= s.percent;
    return conditionHolds(s.condition, albumSeen_);
  };
  // An alert ends the run that was to fill the album: waiting on is pointless.
  std::string alert;
  // The condition is tested before the alert, so an album that has its new video passes even with
  // an alert on screen.
  auto holdsOrAlert = [&] {
    if (holds()) return true;
    if (s.condition == WaitCondition::Album) alert = alertText();
    return !alert.empty();
  };
  // runUntil() also comes back true when an alert ended the wait; the empty text tells a condition
  // that held from that case.
  if (NSRunLoop::main()->runUntil(holdsOrAlert, s.timeout) && alert.empty()) {
    // The next wait is for a video beyond the ones seen now: a second run's
    // wait must not pass on the first run's video.
    if (s.condition == WaitCondition::Album) albumSeen_ = albumItems().size();
    return {};
  }
  if (!alert.empty())
    return fdn::makeError("wait-until album: the run ended in an alert instead: \"" + alert + "\"");
  return fdn::makeError(std::string("wait-until ") + waitConditionName(s.condition) +
                        ": still not so after " + seconds(s.timeout));
}

fdn::Status StepRunner::screen() {
  // Layout comes first, so that the text describes views in their current places.
  uikit::runLayoutPass();
  out_ << printable(screens_.screenText()) << std::flush;
  // The text is already printed at this point; a picture that cannot be written still fails the
  // step.
  if (series_) return series_->writeNext();
  return {};
}

fdn::Status StepRunner::snapshot(const SnapshotStep& s) { return writeSnapshot(s.path); }

fdn::Status StepRunner::layout() {
  out_ << printable(screens_.layoutText()) << std::flush;
  return {};
}

fdn::Status StepRunner::album() {
  out_ << printable(albumText(albumItems())) << std::flush;
  return {};
}

fdn::Status StepRunner::help() {
  out_ << kStepHelp << std::flush;
  return {};
}

fdn::Status StepRunner::sleep(const SleepStep& s) {
  // The condition is never true, so the timeout alone ends the wait while timers and posted work
  // go on.
  NSRunLoop::main()->runUntil([] { return false; }, s.seconds);
  return {};
}

}  // namespace host::sim
