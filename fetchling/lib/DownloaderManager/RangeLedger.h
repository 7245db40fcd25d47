// Which planned ranges of a download are written, and how often each failed.
//
// The download finishes only when every planned range has been written once;
// a range written again (a duplicate reply) changes nothing, so the byte count
// can never reach the total early.
//
//   qd::RangeLedger ledger(length);
//   if (ledger.markWritten(i)) report(ledger.progress());
//   if (ledger.complete()) finish();
//
// Thread-safety: none; the download center guards it with its lock.
#pragma once

#include <cstddef>
#include <vector>

#include "ByteRanges.h"

namespace qd {

class RangeLedger {
 public:
  RangeLedger() = default;
  explicit RangeLedger(long long total, long long rangeSize = kRangeSize);

  std::size_t count() const { return ranges_.size(); }
  const ByteRange& range(std::size_t i) const { return ranges_[i].range; }
  long long total() const { return total_; }

  // false when the range was written already (nothing changes then).
  bool markWritten(std::size_t i);
  bool written(std::size_t i) const { return ranges_[i].written; }
  // Counts a failed attempt of the range; returns the failures so far.
  int noteFailure(std::size_t i) { return ++ranges_[i].failures; }

  long long writtenBytes() const { return writtenBytes_; }
  bool complete() const { return writtenCount_ == ranges_.size(); }
  // writtenBytes / total, 1.0 only when complete.
  double progress() const;

 private:
  struct Entry {
    ByteRange range;
    bool written = false;
    int failures = 0;
  };
  std::vector<Entry> ranges_;
  long long total_ = 0;
  long long writtenBytes_ = 0;
  std::size_t writtenCount_ = 0;
};

}  // namespace qd
