// The run loop: a thread's queue of posted work and its timers.
//
// The main run loop runs on the main thread (the thread that loaded Foundation,
// i.e. the process's first thread). Work posted with perform() runs one item at a
// time, in the order posted, each inside its own autorelease pool. Timers fire
// when due by the run loop's clock: the steady clock, or a manual clock that a
// test advances itself, so that no test has to sleep.
//
//   NSRunLoop::main()->perform([] { ... });          // from any thread
//   NSRunLoop::main()->runUntil([&] { return done; }, 5.0);   // tests, bounded
//
// Thread safety: perform(), addTimer(), stop() and now() from any thread; the
// run*() calls only on the run loop's own thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "runtime/ClassDef.h"

class NSTimer;

class NSRunLoop : public NSObject {
  RT_DECLARE_CLASS(NSRunLoop, NSObject)
 public:
  NSRunLoop() = default;
  static NSRunLoop* main();
  static NSRunLoop* current();  // made on first use for the calling thread

  void perform(std::function<void()> work);
  void addTimer(NSTimer* timer);

  // Runs what is due now, else waits up to maxWait seconds for something to come
  // due and runs that. Returns whether anything ran.
  bool runOnce(double maxWait);
  // Runs until stop() is called.
  void run();
  void stop();
  // Runs until `done` holds (checked after each item) or `timeout` seconds of the
  // steady clock have passed. Returns whether `done` held.
  bool runUntil(const std::function<bool()>& done, double timeout);

  // Seconds on the run loop's clock.
  double now() const;
  // Switches to a manual clock that stands still until advanced.
  void useManualClock();
  void useSteadyClock();
  // Moves a manual clock forward and runs the timers that come due, in order.
  void advanceClock(double seconds);

  bool isCurrent() const;

 private:
  struct ScheduledTimer {
    double due;
    Ref<NSTimer> timer;
  };
  bool runDueTimers();
  bool runPostedWork();
  double nextTimerDue();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
  std::vector<ScheduledTimer> timers_;
  bool stopped_ = false;
  bool manualClock_ = false;
  double manualNow_ = 0;
  friend class NSTimer;
};

// Whether the caller is the main thread.
bool isMainThread();

#ifndef NDEBUG
#define FDN_ASSERT_MAIN_THREAD() ::fdnAssertMainThread(__func__)
#else
#define FDN_ASSERT_MAIN_THREAD() ((void)0)
#endif
void fdnAssertMainThread(const char* where);
