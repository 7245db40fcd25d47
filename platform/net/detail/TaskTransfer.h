// What a task's transfer keeps between the session's network thread and its
// delegate queue: the engine's id for it, its temporary file, and the
// progress not yet reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace net_detail {

struct TaskTransfer {
  // The network threads' ticket for it, 0 until it has been handed to them.
  std::atomic<std::uint64_t> engineId{0};
  // Download tasks: where the body goes, as a host path and as the device path
  // the delegate is given. Empty for data tasks.
  std::string tempHostPath;
  std::string tempDevicePath;
  // Progress coalescing: bytes received since the last report, and whether a
  // report is already waiting on the delegate queue.
  std::atomic<long long> unreportedBytes{0};
  std::atomic<long long> totalBytes{0};
  std::atomic<bool> reportQueued{false};
  std::atomic<bool> reportedOnce{false};
};

}  // namespace net_detail
