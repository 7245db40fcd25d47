#include "RangeLedger.h"

namespace qd {

RangeLedger::RangeLedger(long long total, long long rangeSize)
    : total_(total), rangeSize_(rangeSize), count_(static_cast<std::size_t>(rangeCount(total, rangeSize))) {}

ByteRange RangeLedger::range(std::size_t i) const {
  return rangeAt(total_, static_cast<long long>(i), rangeSize_);
}

bool RangeLedger::markWritten(std::size_t i) {
  if (i >= count_ || written(i)) return false;
  writtenBeyond_.insert(i);
  while (writtenBeyond_.erase(writtenFromStart_) == 1) ++writtenFromStart_;
  failures_.erase(i);
  writtenBytes_ += range(i).length();
  return true;
}

bool RangeLedger::hold(const std::vector<IndexRun>& runs) {
  for (const auto& r : runs) {
    if (r.first > r.last || r.last >= count_) return false;
  }
  for (const auto& r : runs) {
    for (std::size_t i = r.first; i <= r.last; ++i) markWritten(i);
  }
  return true;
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
  if (complete()) return 1.0;
  double p = static_cast<double>(writtenBytes_) / static_cast<double>(total_);
  return p < 1.0 ? p : 1.0;
}

}  // namespace qd
