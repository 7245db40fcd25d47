// A flag that ends the server's waits (delays, stalls) as soon as it is raised.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace media_server {

class StopSignal {
 public:
  void raise() {
    std::lock_guard lock(mutex_);
    raised_ = true;
    cv_.notify_all();
  }
  bool raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
  }
  // Waits up to `duration`; true when the signal was raised meanwhile.
  bool wait_for(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, duration, [this] { return raised_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;
};

}  // namespace media_server
