/*
 * Counts a range in one of two tallies at a time: its begun bytes sit in partialBytes_ until
 * markWritten drops them and adds the full length to writtenBytes_. Progress is read from the sum
 * of both. hold checks its whole input before it changes anything, then replays it through
 * markWritten and holdStart.
 */
#include "RangeLedger.h"

namespace qd {

RangeLedger::RangeLedger(long long total, long long rangeSize)
    : total_(total), rangeSize_(rangeSize), count_(static_cast<std::size_t>(rangeCount(total, rangeSize))) {}

ByteRange RangeLedger::range(std::size_t i) const {
  return rangeAt(total_, static_cast<long long>(i), rangeSize_);
}

bool RangeLedger::markWritten(std::size_t i) {
  if (i >= count_ || written(i)) return false;
  // The index goes in first, then the loop lets the prefix swallow its neighbours: with 0 and 1
  // written and 3 beyond, marking 2 moves writtenFromStart_ from 2 to 4.
  writtenBeyond_.insert(i);
  while (writtenBeyond_.erase(writtenFromStart_) == 1) ++writtenFromStart_;
  failures_.erase(i);
  if (auto begun = partial_.find(i); begun != partial_.end()) {
    partialBytes_ -= begun->second;
    partial_.erase(begun);
  }
  writtenBytes_ += range(i).length();
  return true;
}

bool RangeLedger::hold(const std::vector<IndexRun>& runs, const std::vector<PartialRange>& partial) {
  for (const auto& r : runs) {
    if (r.first > r.last || r.last >= count_) return false;
  }
  for (const auto& p : partial) {
    if (p.index >= count_ || p.bytes < 1 || p.bytes >= range(p.index).length()) return false;
  }
  for (const auto& r : runs) {
    for (std::size_t i = r.first; i <= r.last; ++i) markWritten(i);
  }
  // Runs come before starts, so holdStart turns down a start whose range a run has just marked.
  for (const auto& p : partial) holdStart(p.index, p.bytes);
  return true;
}

long long RangeLedger::heldOf(std::size_t i) const {
  if (written(i)) return range(i).length();
  auto begun = partial_.find(i);
  return begun == partial_.end() ? 0 : begun->second;
}

bool RangeLedger::holdStart(std::size_t i, long long bytes) {
  if (i >= count_ || written(i) || bytes >= range(i).length()) return false;
  long long& held = partial_[i];
  if (bytes > held) {
    partialBytes_ += bytes - held;
    held = bytes;
  }
  // operator[] above makes an entry even when nothing is held; partial_ must list begun ranges
  // only.
  if (held == 0) partial_.erase(i);
  return true;
}

std::vector<PartialRange> RangeLedger::partialRanges() const {
  std::vector<PartialRange> out;
  out.reserve(partial_.size());
  for (const auto& [i, bytes] : partial_) out.push_back({i, bytes});
  return out;
}

std::vector<IndexRun> RangeLedger::writtenRuns() const {
  std::vector<IndexRun> runs;
  if (writtenFromStart_ > 0) runs.push_back({0, writtenFromStart_ - 1});
  for (std::size_t i : writtenBeyond_) {
    if (!runs.empty() && runs.back().last + 1 == i) {
      runs.back().last = i;
    } else {
      runs.push_back({i, i});
    }
  }
  return runs;
}

double RangeLedger::progress() const {
  // Also keeps a default ledger, with no ranges and a total of 0, from dividing by zero.
  if (complete()) return 1.0;
  double p = static_cast<double>(heldBytes()) / static_cast<double>(total_);
  return p < 1.0 ? p : 1.0;
}

}  // namespace qd
