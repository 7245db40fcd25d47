/*
 * Maps two static queue objects onto the main run loop and the shared worker pool; the flag in the
 * queue decides which one receives the work.
 */
#include "foundation/Dispatch.h"

#include "foundation/NSTimer.h"
#include "foundation/RunLoop.h"
#include "foundation/WorkerPool.h"
#include "runtime/Block.h"

struct dispatch_queue_s {
  bool main;
};

namespace {
dispatch_queue_s kMainQueue{true};
dispatch_queue_s kGlobalQueue{false};
}  // namespace

dispatch_queue_t dispatch_get_main_queue() { return &kMainQueue; }
dispatch_queue_t dispatch_get_global_queue(long, unsigned long) { return &kGlobalQueue; }

void dispatch_async(dispatch_queue_t queue, dispatch_block_t work) {
  if (!queue || !work) return;
  if (queue->main) NSRunLoop::main()->perform(std::move(work));
  else fdn::runOnWorker(std::move(work));
}

void dispatch_after_seconds(double seconds, dispatch_queue_t queue, dispatch_block_t work) {
  if (!queue || !work) return;
  // A one-shot timer on the main run loop, which then posts the work where it belongs.
  NSRunLoop::main()->perform([seconds, queue, work = std::move(work)]() mutable {
    // Scheduling happens inside a main-loop block, so the delay counts from when that block runs,
    // and even work for the global queue waits on the main loop.
    NSTimer::scheduledTimerWithTimeInterval(
        seconds, false, block([queue, work](NSTimer*) { dispatch_async(queue, work); }).get());
  });
}

// If the work throws, std::call_once leaves the flag unset and a later call tries again.
void dispatch_once(dispatch_once_t* token, const dispatch_block_t& work) {
  if (token) std::call_once(token->flag, work);
}
