// Which planned ranges of a download are written, how far the ones begun
// have come, and how often each failed.
//
// The download finishes only when every planned range has been written once;
// a range written again (a duplicate reply) changes nothing, so the byte count
// can never reach the total early.
//
//   qd::RangeLedger ledger(length);
//   if (ledger.markWritten(i)) report(ledger.progress());
//   if (ledger.complete()) finish();
//
// The plan is computed, not stored: the ledger keeps the count of ranges
// written from the start without a gap and the few written beyond it, so its
// size follows the ranges in flight, never the length of the file.
//
// Thread-safety: none; the download center guards it with its lock.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "ByteRanges.h"
#include "ResumeState.h"

namespace qd {

class RangeLedger {
 public:
  RangeLedger() = default;
  explicit RangeLedger(long long total, long long rangeSize = kRangeSize);

  std::size_t count() const { return count_; }
  ByteRange range(std::size_t i) const;
  long long total() const { return total_; }

  // false when the range was written already (nothing changes then).
  bool markWritten(std::size_t i);
  bool written(std::size_t i) const { return i < writtenFromStart_ || writtenBeyond_.contains(i); }
  // Marks the ranges of `runs` written and the first bytes of `partial`
  // held, as a resumed download holds them from an earlier run; false (and
  // nothing held) when one lies outside the plan or holds none or all of its range.
  bool hold(const std::vector<IndexRun>& runs, const std::vector<PartialRange>& partial = {});
  // The written ranges, ascending, as runs of neighbours.
  std::vector<IndexRun> writtenRuns() const;
  // The bytes of range i held from its start: its length once written.
  long long heldOf(std::size_t i) const;
  // Range i holds its first `bytes` (fewer than its length); never less than
  // it held before. False when it is written or outside the plan.
  bool holdStart(std::size_t i, long long bytes);
  // The ranges begun and not written, ascending.
  std::vector<PartialRange> partialRanges() const;
  // Counts a failed attempt of the range; returns the failures so far.
  int noteFailure(std::size_t i) { return ++failures_[i]; }

  long long writtenBytes() const { return writtenBytes_; }
  // Written bytes and the held starts of the ranges begun.
  long long heldBytes() const { return writtenBytes_ + partialBytes_; }
  bool complete() const { return writtenFromStart_ == count_; }
  // heldBytes / total, 1.0 only when complete.
  double progress() const;

 private:
  long long total_ = 0;
  long long rangeSize_ = kRangeSize;
  std::size_t count_ = 0;
  std::size_t writtenFromStart_ = 0;      // ranges 0..writtenFromStart_-1 are written
  std::set<std::size_t> writtenBeyond_;   // written ranges past the first gap
  std::map<std::size_t, int> failures_;   // only ranges that failed and are not written yet
  std::map<std::size_t, long long> partial_;  // ranges begun, not written: bytes held from their start
  long long writtenBytes_ = 0;
  long long partialBytes_ = 0;
};

}  // namespace qd
