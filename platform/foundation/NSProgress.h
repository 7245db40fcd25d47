// NSProgress: a completed count out of a total; fractionCompleted is completed /
// total as a double (0 when the total is 0). Readable from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/ClassDef.h"

class NSProgress : public NSObject {
  RT_DECLARE_CLASS(NSProgress, NSObject)
 public:
  explicit NSProgress(int64_t total = 0) : total_(total) {}
  static Ref<NSProgress> progressWithTotalUnitCount(int64_t total);

  int64_t totalUnitCount() const { return total_.load(); }
  void setTotalUnitCount(int64_t n) { total_ = n; }
  int64_t completedUnitCount() const { return completed_.load(); }
  void setCompletedUnitCount(int64_t n) { completed_ = n; }
  double fractionCompleted() const;

 private:
  std::atomic<int64_t> total_;
  std::atomic<int64_t> completed_{0};
};
