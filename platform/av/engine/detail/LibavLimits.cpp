/*
 * Caps libav's block size for the whole process; call_once covers repeated and concurrent calls.
 */
#include "av/engine/detail/LibavLimits.h"

#include <mutex>

extern "C" {
#include <libavutil/mem.h>
}

namespace av::detail {

void limitLibavAllocations() {
  static std::once_flag once;
  std::call_once(once, [] { av_max_alloc(kLargestLibavBlock); });
}

}  // namespace av::detail
