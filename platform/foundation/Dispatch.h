// Dispatch queues: the main queue (work on the main thread, in posting order) and
// the global queues (the shared worker pool). dispatch_once runs its work exactly
// once per token, even under concurrent callers.
#pragma once

#include <functional>
#include <mutex>

struct dispatch_queue_s;
using dispatch_queue_t = dispatch_queue_s*;
using dispatch_block_t = std::function<void()>;

struct dispatch_once_t {
  std::once_flag flag;
};

dispatch_queue_t dispatch_get_main_queue();
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
void dispatch_async(dispatch_queue_t queue, dispatch_block_t work);
// Runs `work` on `queue` after `seconds` (main queue: by the main run loop's clock).
void dispatch_after_seconds(double seconds, dispatch_queue_t queue, dispatch_block_t work);
void dispatch_once(dispatch_once_t* token, const dispatch_block_t& work);

constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
