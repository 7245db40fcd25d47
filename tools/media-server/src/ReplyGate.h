// Holds the replies of the Held fault until the test lets them go, so a test
// can act while a request is known to be out and unanswered.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

#include "StopSignal.h"

namespace media_server {

class ReplyGate {
 public:
  // Waits until released; false when the server stopped first.
  bool pass(StopSignal& stop) {
    waiting_.fetch_add(1);
    while (!open_.load()) {
      if (stop.wait_for(std::chrono::milliseconds(5))) return false;
    }
    return true;
  }
  void release() { open_.store(true); }
  // Replies that have come to the gate (held, or let go since).
  std::size_t arrived() const { return waiting_.load(); }

 private:
  std::atomic<bool> open_{false};
  std::atomic<std::size_t> waiting_{0};
};

}  // namespace media_server
