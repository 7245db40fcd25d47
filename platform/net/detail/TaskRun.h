// Running one task on its session's engine, and delivering its end.
//
// The engine's callbacks come on the network thread; everything a delegate or
// a handler sees is posted to the task's mailbox (its line on the delegate
// queue), so a task's calls keep their order.
#pragma once

#include "net/NSURLSessionTask.h"

namespace net_detail {

class SessionCore;

// Hands a resumed task to the engine (or ends it at once with the reason it cannot run).
void runTask(SessionCore& core, NSURLSessionTask* task);
// Posts the end of a task that failed before or instead of reaching the engine.
void endTask(SessionCore& core, NSURLSessionTask* task, Ref<NSError> error);

}  // namespace net_detail
