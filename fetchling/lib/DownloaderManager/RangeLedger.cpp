#include "RangeLedger.h"

namespace qd {

RangeLedger::RangeLedger(long long total, long long rangeSize) : total_(total) {
  for (const ByteRange& r : planRanges(total, rangeSize)) ranges_.push_back({r, false, 0});
}

bool RangeLedger::markWritten(std::size_t i) {
  Entry& e = ranges_[i];
  if (e.written) return false;
  e.written = true;
  writtenBytes_ += e.range.length();
  ++writtenCount_;
  return true;
}

double RangeLedger::progress() const {
  if (complete()) return 1.0;
  double p = static_cast<double>(writtenBytes_) / static_cast<double>(total_);
  return p < 1.0 ? p : 1.0;
}

}  // namespace qd
