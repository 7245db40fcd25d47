// What the device page shows, handed from the main thread to the page server's
// threads: the latest picture of the screen and its description, numbered.
//
//   state->publish(std::move(frame));                 // main thread
//   auto frame = state->waitNewer(seen, 10s);         // a server thread
//
// Thread-safety: every member from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace host::sim {

struct PageFrame {
  uint64_t version = 0;  // 1 for the first frame, one more for each after it
  std::string png;       // the screen's picture
  std::string json;      // the screen's description (DeviceWatch.h)
};

class PageState {
 public:
  // Numbers the frame (its JSON object gains "version" first) and makes it the latest.
  void publish(PageFrame frame);
  // The latest frame, or nil before the first.
  std::shared_ptr<const PageFrame> latest() const;
  // The latest frame once it is newer than `seen`; nil when `wait` passes first
  // or the state is closed.
  std::shared_ptr<const PageFrame> waitNewer(uint64_t seen, std::chrono::milliseconds wait) const;
  // Wakes every waiter for good: the server is stopping.
  void close();
  bool closed() const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::shared_ptr<const PageFrame> latest_;
  uint64_t version_ = 0;
  bool closed_ = false;
};

}  // namespace host::sim
