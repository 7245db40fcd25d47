// The downloader's log lines on standard error for -v, each with the paths of
// the run's own files (the part file, its state, the private device) named as
// the user named the output. The lines are collected as they are written and
// shown by the main thread at each drain().
//
// Thread-safety: drain() on one thread; lines may be written from any.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "foundation/NSLog.h"

namespace fetchling_download {

class VerboseLog {
 public:
  using Rewrite = std::function<std::string(std::string)>;
  // Shows nothing when `shown` is false.
  VerboseLog(bool shown, Rewrite rewrite);
  // Writes the lines that came since the last drain.
  void drain();

 private:
  std::unique_ptr<fdn::LogCapture> capture_;
  Rewrite rewrite_;
  std::size_t written_ = 0;
};

}  // namespace fetchling_download
