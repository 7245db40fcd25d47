/*
 * Takes a muxer's writes and seeks and puts the bytes into a file descriptor with positioned
 * writes. write() copies into the open run; a full run, a seek elsewhere or drain() closes it onto
 * a queue, from which one background thread writes the runs in order and hands the buffers back.
 * The lock guards the queue, the spares, the writer's flags and the error, while the position, the
 * size and the open run belong to the calling thread.
 */
#include "av/engine/detail/OutputSink.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace av::detail {
namespace {

constexpr size_t kRunBytes = 1 << 20;
// Buffers in use at most: one filling, the others written or waiting.
constexpr int kRuns = 3;

// Writes all of `size` bytes at `offset`, resuming after partial writes.
int writeAllAt(int fd, const uint8_t* data, size_t size, int64_t offset) {
  // pwrite() carries its own offset, so the descriptor's file position plays no part. A return of
  // 0 becomes EIO, since retrying without progress would loop forever.
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR(EIO);
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return 0;
}

}  // namespace

// Bytes for one stretch of the file starting at `offset`.
struct OutputSink::Run {
  int64_t offset = 0;
  size_t used = 0;
  // Null when the allocation fails, which openRun() checks before using the run.
  std::unique_ptr<uint8_t[]> bytes{new (std::nothrow) uint8_t[kRunBytes]};
};

OutputSink::OutputSink(int fd, const std::atomic<bool>* cancel) : fd_(fd), cancel_(cancel) {}

OutputSink::~OutputSink() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    assert((discarded_ || (queue_.empty() && (!open_ || open_->used == 0))) &&
           "an output sink was destroyed with bytes not yet written: drain() or discard() it first");
    // Set under the lock, so the writer cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void OutputSink::writeThrough() {
  drain();
  through_ = true;
}

int OutputSink::write(const uint8_t* data, int size) {
  if (cancel_ && cancel_->load(std::memory_order_relaxed)) return AVERROR_EXIT;
  if (const int e = failure(); e < 0) return e;
  if (size <= 0) return 0;
  if (through_) {
    if (const int e = writeAllAt(fd_, data, static_cast<size_t>(size), position_); e < 0) return fail(e);
    position_ += size;
  } else if (const int e = gather(data, size); e < 0) {
    return e;
  }
  size_ = std::max(size_, position_);
  return size;
}

int OutputSink::gather(const uint8_t* data, int size) {
  size_t left = static_cast<size_t>(size);
  // One write may span runs: 2.5 MiB into an empty sink closes two full runs and leaves 0.5 MiB in
  // a third.
  while (left > 0) {
    if (!open_ && !openRun()) return failure();
    const size_t step = std::min(left, kRunBytes - open_->used);
    std::memcpy(open_->bytes.get() + open_->used, data, step);
    open_->used += step;
    data += step;
    left -= step;
    position_ += static_cast<int64_t>(step);
    if (open_->used == kRunBytes) closeRun();
  }
  return 0;
}

// Takes a spare buffer, or makes one while fewer than kRuns exist, or waits for
// the writer to give one back. False once the file has failed.
bool OutputSink::openRun() {
  std::unique_lock<std::mutex> hold(lock_);
  if (spare_.empty() && runsMade_ < kRuns) {
    auto run = std::unique_ptr<Run>(new (std::nothrow) Run);
    if (!run || !run->bytes) {
      // Set directly, because fail() would lock the same non-recursive mutex again.
      if (error_ == 0) error_ = AVERROR(ENOMEM);
      return false;
    }
    ++runsMade_;
    spare_.push_back(std::move(run));
  }
  changed_.wait(hold, [&] { return !spare_.empty() || error_ < 0; });
  if (error_ < 0) return false;
  open_ = std::move(spare_.back());
  spare_.pop_back();
  open_->offset = position_;
  open_->used = 0;
  return true;
}

// Ends the open run and leaves open_ null, so the next gather() starts one at the then current
// position. The writer thread is first started here, once there are bytes for it.
void OutputSink::closeRun() {
  if (!open_) return;
  if (open_->used > 0 && !writer_.joinable() && !startWriter()) {
    // Without a thread of its own the sink writes on the caller's.
    const int rc = writeAllAt(fd_, open_->bytes.get(), open_->used, open_->offset);
    if (rc < 0) fail(rc);
    through_ = true;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (open_->used == 0 || through_ || error_ < 0) {  // nothing goes into a failed file
      spare_.push_back(std::move(open_));
      return;
    }
    queue_.push_back(std::move(open_));
  }
  changed_.notify_all();
}

bool OutputSink::startWriter() {
  try {
    writer_ = std::thread([this] { writerLoop(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

int64_t OutputSink::seek(int64_t offset, int whence) {
  if (whence & AVSEEK_SIZE) return size_;
  int64_t target = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = position_ + offset; break;
    case SEEK_END: target = size_ + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  // A run covers one unbroken stretch, so a jump ends it; a seek to the current position leaves it
  // filling. A later patch over earlier bytes lands last because the single writer keeps queue
  // order.
  if (target != position_) closeRun();
  position_ = target;
  return target;
}

int OutputSink::drain() {
  closeRun();
  std::unique_lock<std::mutex> hold(lock_);
  // An empty queue is not enough: while busy_ is set, the run taken from it is still being
  // written.
  changed_.wait(hold, [&] { return (queue_.empty() && !busy_) || error_ < 0; });
  return error_;
}

void OutputSink::discard() {
  std::lock_guard<std::mutex> hold(lock_);
  discarded_ = true;
  // A run the writer has already taken is not in the queue, and its write runs to the end.
  for (auto& waiting : queue_) spare_.push_back(std::move(waiting));
  queue_.clear();
  if (open_) spare_.push_back(std::move(open_));
}

int OutputSink::fail(int error) {
  std::lock_guard<std::mutex> hold(lock_);
  if (error_ == 0) error_ = error;
  return error_;
}

int OutputSink::failure() const {
  std::lock_guard<std::mutex> hold(lock_);
  return error_;
}

void OutputSink::writerLoop() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    changed_.wait(hold, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    std::unique_ptr<Run> run = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    const bool failed = error_ < 0;
    // The lock is released for the disk write, so the calling thread can go on filling and
    // queueing runs.
    hold.unlock();
    const int rc = failed ? 0 : writeAllAt(fd_, run->bytes.get(), run->used, run->offset);
    hold.lock();
    busy_ = false;
    spare_.push_back(std::move(run));
    if (rc < 0 && error_ == 0) error_ = rc;
    if (error_ < 0) {  // nothing more goes into a failed file
      for (auto& waiting : queue_) spare_.push_back(std::move(waiting));
      queue_.clear();
    }
    changed_.notify_all();
  }
}

}  // namespace av::detail
