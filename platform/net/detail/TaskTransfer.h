// What a task's transfer keeps between the session's network thread and its
// delegate queue: the engine's id for it, its temporary file, and the
// progress not yet reported.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ResumeData.h"

class NSHTTPURLResponse;

namespace net_detail {

// A placed download task's file (NSURLSessionBodyPlacement): its own
// descriptor of the client's file, closed when the transfer has ended, and
// whether its reply was taken there.
struct BodyPlacement {
  BodyPlacement() = default;
  BodyPlacement(const BodyPlacement&) = delete;
  BodyPlacement& operator=(const BodyPlacement&) = delete;
  ~BodyPlacement() { release(); }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int fd = -1;
  std::int64_t offset = 0;
  std::string devicePath;
  std::function<bool(NSHTTPURLResponse*)> accepts;
  std::function<void(long long)> landed;
  std::atomic<bool> taken{false};
};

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
  // A download task made from resume data: what it continues, set before it
  // starts. heldBytes counts the body bytes its file held before this reply
  // (0 once a reply that is not a 206 has replaced them).
  std::optional<ResumeData> resumedFrom;
  std::atomic<long long> heldBytes{0};
  // The remote bytes the reply's body spans (a 200: from 0 to the end), for
  // resume data should the transfer be cut. Network thread only.
  std::int64_t replyFirst = 0;
  std::int64_t replyLast = -1;
  // Why the task refused the reply to a resume, "" when it did not.
  std::string refusal;
  // Set before it starts for a task made with a placement; none otherwise.
  std::unique_ptr<BodyPlacement> placement;
};

}  // namespace net_detail
