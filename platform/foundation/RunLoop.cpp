/*
 * Runs a thread's posted work and timers in turns. runOnce() fires due timers, then runs posted
 * work, and if neither had anything to do it waits once and tries both again; run() and runUntil()
 * repeat that turn, while advanceClock() drives the same two passes from the manual clock. One
 * mutex guards the queue, the timers, the clock and the stop flag. It is released before a timer
 * or work item runs, so either may post work or add timers.
 */
#include "foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "foundation/NSTimer.h"
#include "runtime/Autorelease.h"

RT_DEFINE_CLASS(NSRunLoop) {}

namespace {

const std::thread::id kMainThread = std::this_thread::get_id();

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool isMainThread() { return std::this_thread::get_id() == kMainThread; }

void fdnAssertMainThread(const char* where) {
  if (isMainThread()) return;
  std::fprintf(stderr, "foundation: %s must run on the main thread\n", where);
  std::abort();
}

NSRunLoop* NSRunLoop::main() {
  static NSRunLoop* loop = make<NSRunLoop>().detach();  // lives for the whole process
  return loop;
}

NSRunLoop* NSRunLoop::current() {
  if (isMainThread()) return main();
  // This reference belongs to the thread and is dropped when the thread exits, so a loop pointer
  // kept beyond that needs a reference of its own.
  thread_local Ref<NSRunLoop> loop = make<NSRunLoop>();
  return loop.get();
}

bool NSRunLoop::isCurrent() const { return current() == this; }

void NSRunLoop::perform(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_all();
}

void NSRunLoop::addTimer(NSTimer* timer) {
  if (!timer) return;
  {
    std::lock_guard lock(mutex_);
    double base = manualClock_ ? manualNow_ : steadySeconds();
    timers_.push_back({base + timer->timeInterval(), timer});
  }
  wake_.notify_all();
}

double NSRunLoop::now() const {
  std::lock_guard lock(mutex_);
  return manualClock_ ? manualNow_ : steadySeconds();
}

void NSRunLoop::useManualClock() {
  std::lock_guard lock(mutex_);
  // Starting from the steady reading keeps the due times already stored meaningful; a repeated
  // call leaves the manual time alone.
  if (!manualClock_) manualNow_ = steadySeconds();
  manualClock_ = true;
}

void NSRunLoop::useSteadyClock() {
  std::lock_guard lock(mutex_);
  manualClock_ = false;
}

// Call with mutex_ held. With no timers the result is so large that it never shortens a wait.
double NSRunLoop::nextTimerDue() {
  double next = 1e300;
  for (const auto& t : timers_) next = std::min(next, t.due);
  return next;
}

// Fires every timer due by the clock, earliest first; a repeating timer is
// rescheduled one interval after its due time.
bool NSRunLoop::runDueTimers() {
  bool ran = false;
  for (;;) {
    Ref<NSTimer> timer;
    {
      std::lock_guard lock(mutex_);
      double clock = manualClock_ ? manualNow_ : steadySeconds();
      // Done on each pass, so a timer invalidated by the callback before it does not fire.
      std::erase_if(timers_, [](const ScheduledTimer& t) { return !t.timer->isValid(); });
      auto it = std::min_element(timers_.begin(), timers_.end(),
                                 [](const auto& a, const auto& b) { return a.due < b.due; });
      if (it == timers_.end() || it->due > clock) return ran;
      // This reference keeps a one-shot timer alive once its entry is erased below.
      timer = it->timer;
      if (timer->repeats()) {
        // The floor matters for a zero interval: on the manual clock such a timer would stay due
        // and this loop would not end.
        double interval = std::max(timer->timeInterval(), 1e-4);
        // Rescheduled before firing, because the callback may change timers_ and invalidate the
        // iterator. With due 10, interval 1 and a manual clock at 12, it fires for 10, 11 and 12.
        // A steady clock at 15 moves the due time to 15 instead of 11, so a late timer does not
        // replay its whole backlog.
        it->due = manualClock_ ? it->due + interval : std::max(it->due + interval, clock);
      } else {
        timers_.erase(it);
      }
    }
    rt::AutoreleasePool pool;
    timer->fire();
    ran = true;
  }
}

bool NSRunLoop::runPostedWork() {
  // Only what was posted before this turn: work that posts more lets timers in.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(work_);
  }
  for (auto& w : batch) {
    rt::AutoreleasePool pool;
    w();
  }
  return !batch.empty();
}

bool NSRunLoop::runOnce(double maxWait) {
  bool ran = runDueTimers();
  // The call stands first so that a fired timer cannot short-circuit it away.
  ran = runPostedWork() || ran;
  if (ran) return true;
  {
    std::unique_lock lock(mutex_);
    // Looked at again under the lock: whatever was posted since the passes above has already sent
    // its notification.
    if (stopped_ || !work_.empty()) {
      lock.unlock();  // the work takes the lock itself, and may post more
      return runPostedWork();
    }
    double clock = manualClock_ ? manualNow_ : steadySeconds();
    double wait = maxWait;
    // Waiting does not move the manual clock, so only steady due times shorten the wait: 0.25
    // allowed and a timer due in 0.1 waits 0.1.
    if (!manualClock_) wait = std::min(wait, nextTimerDue() - clock);
    if (wait > 0)
      wake_.wait_for(lock, std::chrono::duration<double>(wait),
                     [this] { return stopped_ || !work_.empty(); });
  }
  ran = runDueTimers();
  return runPostedWork() || ran;
}

void NSRunLoop::run() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = false;
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) break;
    }
    runOnce(0.25);
  }
}

void NSRunLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
}

bool NSRunLoop::runUntil(const std::function<bool()>& done, double timeout) {
  double deadline = steadySeconds() + timeout;
  while (!done()) {
    double left = deadline - steadySeconds();
    if (left <= 0) return done();
    // Short turns, because a condition changed by another thread need not wake this loop.
    runOnce(std::min(left, 0.05));
  }
  return true;
}

void NSRunLoop::advanceClock(double seconds) {
  double target;
  {
    std::lock_guard lock(mutex_);
    target = manualNow_ + seconds;
  }
  // Step from due time to due time, so timers fire in order and at their time.
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      double next = nextTimerDue();
      // Never steps back for an overdue timer nor past the target. Advancing 5 from 10 with a
      // 2-second timer due at 12 stops at 12, 14 and 15.
      manualNow_ = std::min(std::max(next, manualNow_), target);
    }
    runDueTimers();
    runPostedWork();
    std::lock_guard lock(mutex_);
    if (manualNow_ >= target) break;
  }
}
