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

double RangeLedger::progress() const {
  if (complete()) return 1.0;
  double p = static_cast<double>(writtenBytes_) / static_cast<double>(total_);
  return p < 1.0 ? p : 1.0;
}

}  // namespace qd
