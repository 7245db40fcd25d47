// The shared worker pool behind the global queues and the operation queues.
// A fixed set of threads takes work in FIFO order; each item runs inside an
// autorelease pool. The pool lives for the whole process.
#pragma once

#include <functional>

namespace fdn {

void runOnWorker(std::function<void()> work);
// Threads in the pool (for tests and reports).
unsigned workerCount();

}  // namespace fdn
