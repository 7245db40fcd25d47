#include "foundation/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/Autorelease.h"

namespace fdn {
namespace {

class Pool {
 public:
  explicit Pool(unsigned n) {
    for (unsigned i = 0; i < n; ++i) std::thread([this] { loop(); }).detach();
    count_ = n;
  }
  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      if (idle_ == 0 && count_ < kMax) grow();
    }
    ready_.notify_one();
  }
  unsigned count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  static constexpr unsigned kMax = 64;
  // Work may block (a lock, a wait on another item): when no thread is idle the
  // pool grows rather than stall, up to kMax threads.
  void grow() {
    ++count_;
    std::thread([this] { loop(); }).detach();
  }
  void loop() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        ready_.wait(lock, [this] { return !queue_.empty(); });
        --idle_;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      rt::AutoreleasePool pool;
      work();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  unsigned count_ = 0;
  unsigned idle_ = 0;
};

Pool& pool() {
  static Pool* p = new Pool(std::max(4u, std::thread::hardware_concurrency()));
  return *p;
}

}  // namespace

void runOnWorker(std::function<void()> work) { pool().post(std::move(work)); }
unsigned workerCount() { return pool().count(); }

}  // namespace fdn
