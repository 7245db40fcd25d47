/*
 * Hands queued items to detached threads: post() appends an item and calls an idle thread or
 * starts a new one, and loop() takes items from the front. mutex_ guards the queue, the idle list
 * and both counters, and is let go while an item runs.
 */
#include "foundation/WorkerPool.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "runtime/Autorelease.h"

namespace fdn {

WorkerPool::WorkerPool(unsigned threads) {
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < threads; ++i) growLocked();
}

bool WorkerPool::post(std::function<void()> work) {
  Idler* woken = nullptr;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // Without an idle thread, the queue is weighed against the threads already on their way: two
    // items and one such thread start another, one item and one thread do not.
    if (!idle_.empty()) {
      woken = idle_.back();
      idle_.pop_back();
      woken->called = true;
      ++waking_;
    } else if (queue_.size() > waking_ && count_ < kMaxThreads && !growLocked() && count_ == 0) {
      // The lock has been held since the push, so the last item is still this one.
      queue_.pop_back();
      return false;
    }
  }
  if (woken) woken->wake.notify_one();
  return true;
}

unsigned WorkerPool::count() {
  std::lock_guard lock(mutex_);
  return count_;
}

unsigned WorkerPool::idleCount() {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(idle_.size());
}

bool WorkerPool::growLocked() {
  try {
    // The new thread blocks on mutex_, which the caller holds, so both counters are raised before
    // it lowers waking_.
    std::thread([this] { loop(); }).detach();
  } catch (const std::system_error&) {
    return false;  // the threads there are take the work in turn
  }
  ++count_;
  ++waking_;  // the new thread looks at the queue before it first waits
  return true;
}

void WorkerPool::loop() {
  Idler self;
  std::unique_lock lock(mutex_);
  --waking_;
  for (;;) {
    while (queue_.empty()) {
      self.called = false;
      idle_.push_back(&self);
      // post() sets the flag after taking this entry off idle_, so a spurious wake-up cannot list
      // the thread twice.
      self.wake.wait(lock, [&self] { return self.called; });
      --waking_;
    }
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    {
      rt::AutoreleasePool pool;
      work();
      work = nullptr;  // what the item holds is let go inside its pool
    }
    lock.lock();
  }
}

namespace {

WorkerPool& shared() {
  static WorkerPool* pool = new WorkerPool(std::max(4u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace

void runOnWorker(std::function<void()> work) { shared().post(std::move(work)); }
unsigned workerCount() { return shared().count(); }

}  // namespace fdn
