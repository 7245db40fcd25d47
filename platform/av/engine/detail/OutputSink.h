// Where the muxer's bytes go on their way into the output file.
//
// The bytes gather in buffers of a megabyte, each written at its place in the
// file by a thread of the sink's own, so the next samples are read while the
// last ones are written. A few buffers go round: the muxer waits only when the
// disk falls behind.
//
// Errors are sticky: once a write failed, every later call reports it, and
// drain() gives it at the end.
//
// A sink is drained before it goes, or discarded when the file is given up; a
// sink destroyed with bytes still queued would lose them without a word.
//
// In write-through mode (for a muxer that reads its own file back while writing
// it) every call writes at once on the caller's thread.
//
// Thread-safety: one thread at a time calls the sink; `cancel` may be set from
// any thread and makes the next write fail with AVERROR_EXIT.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace av::detail {

class OutputSink {
 public:
  OutputSink(int fd, const std::atomic<bool>* cancel);
  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  /// Writes every call at once from here on; drains first.
  void writeThrough();
  /// The muxer's write: `size` bytes at the current position; `size` or an AVERROR.
  int write(const uint8_t* data, int size);
  /// The muxer's seek (SEEK_SET, SEEK_CUR, SEEK_END or AVSEEK_SIZE).
  int64_t seek(int64_t offset, int whence);
  /// Waits until everything written is in the file; 0 or the first error.
  int drain();
  /// Drops whatever is not yet in the file: the file is given up. A sink is
  /// drained or discarded before it goes (debug builds check it).
  void discard();

 private:
  struct Run;

  int gather(const uint8_t* data, int size);
  bool openRun();
  void closeRun();
  bool startWriter();
  void writerLoop();
  int fail(int error);
  int failure() const;

  const int fd_;
  const std::atomic<bool>* cancel_;
  bool through_ = false;
  int64_t position_ = 0;
  int64_t size_ = 0;
  std::unique_ptr<Run> open_;
  int runsMade_ = 0;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Run>> queue_;
  std::vector<std::unique_ptr<Run>> spare_;
  bool busy_ = false;
  bool stopping_ = false;
  bool discarded_ = false;
  int error_ = 0;
  std::thread writer_;
};

}  // namespace av::detail
