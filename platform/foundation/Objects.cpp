// Registration of the small classes whose members are all in their headers.
#include "foundation/NSLock.h"
#include "foundation/NSProgress.h"

RT_DEFINE_CLASS(NSLock) {
  b.method<&NSLock::lock>("lock");
  b.method<&NSLock::unlock>("unlock");
  b.method<&NSLock::tryLock>("tryLock");
}

RT_DEFINE_CLASS(NSProgress) {
  b.method<&NSProgress::totalUnitCount>("totalUnitCount");
  b.method<&NSProgress::setTotalUnitCount>("setTotalUnitCount:");
  b.method<&NSProgress::completedUnitCount>("completedUnitCount");
  b.method<&NSProgress::setCompletedUnitCount>("setCompletedUnitCount:");
  b.method<&NSProgress::fractionCompleted>("fractionCompleted");
}

Ref<NSProgress> NSProgress::progressWithTotalUnitCount(int64_t total) {
  return make<NSProgress>(total);
}

// A total of 0 gives 0.0 instead of a division by zero. The total is loaded once, so the test and
// the division see the same number even if another thread changes it. The result is not clamped: 3
// of 4 gives 0.75, 5 of 4 gives 1.25.
double NSProgress::fractionCompleted() const {
  int64_t total = total_.load();
  return total == 0 ? 0.0 : static_cast<double>(completed_.load()) / static_cast<double>(total);
}
