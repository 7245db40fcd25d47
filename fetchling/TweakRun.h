// The run under way: from the quality choice to the album or an alert. One at a
// time per process.
//
// A run holds what it needs until it ends, wherever the person goes meanwhile:
// the controller it was started from (the download unit's delegate is weak, and
// the host lets a controller go once its screen is gone), and a background task
// named for what it is doing ("download", "merge", "album save"), so that an app
// about to stop lets it finish, or tells it to stop.
//
//   theRun.begin(controller, [] { /* stop everything, the app is stopping */ });
//   theRun.setPhase(TweakRun::Phase::Merging);
//   uint64_t n = theRun.number();   // later: if (!theRun.isCurrent(n)) return;
//   theRun.end();
//
// Main thread only, but number() and isCurrent(), which a photo-library answer
// reads on its own queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "runtime/Ref.h"
#include "uikit/UIApplication.h"

class TweakRun {
 public:
  enum class Phase { Idle, Downloading, Merging, Saving };

  // A new run from `controller`, downloading; an earlier one must have ended.
  // `onExpiry` runs if the app stops before the run ends.
  void begin(id controller, std::function<void()> onExpiry);
  void setPhase(Phase phase);
  // The run is over: its controller and background task are let go, and every
  // report of it that comes later is stale. Call it last: what waited for the
  // run's end (afterEnd) runs inside.
  void end();

  Phase phase() const { return phase_; }
  bool underWay() const { return phase_ != Phase::Idle; }
  NSObject* controller() const { return controller_.get(); }

  // Rises with every run begun or ended.
  uint64_t number() const { return number_.load(); }
  bool isCurrent(uint64_t number) const { return number == number_.load(); }

  // Work to run once this run has ended (a run that cannot be stopped, such as
  // the album's copy, is let finish first). Replaces what was waiting.
  void afterEnd(std::function<void()> work) { afterEnd_ = std::move(work); }

 private:
  void beginTask(const char* name);
  void expired(uint64_t run);
  void endTask();

  Phase phase_ = Phase::Idle;
  std::atomic<uint64_t> number_{0};
  Ref<NSObject> controller_;
  std::function<void()> onExpiry_;
  std::function<void()> afterEnd_;
  UIBackgroundTaskIdentifier task_ = UIBackgroundTaskInvalid;
};
