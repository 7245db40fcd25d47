/*
 * Runs queued operations on the worker pool or, for the main queue, on the main run loop. Adding
 * an operation appends it to pending_ and calls schedule(), which starts as many as the limit
 * allows; runOne() executes one and calls schedule() again, so finished work pulls in waiting
 * work. The mutex guards pending_ and running_ and is not held while an operation runs.
 */
#include "foundation/NSOperationQueue.h"

#include "foundation/RunLoop.h"
#include "foundation/WorkerPool.h"

RT_DEFINE_CLASS(NSOperation) {
  b.method<&NSOperation::start>("start");
  b.method<&NSOperation::cancel>("cancel");
  b.method<&NSOperation::isCancelled>("isCancelled");
  b.method<&NSOperation::isFinished>("isFinished");
}
RT_DEFINE_CLASS(NSBlockOperation) {}
RT_DEFINE_CLASS(NSOperationQueue) {
  b.method<&NSOperationQueue::addOperation>("addOperation:");
  b.method<&NSOperationQueue::addOperationWithBlock>("addOperationWithBlock:");
  b.method<&NSOperationQueue::setMaxConcurrentOperationCount>("setMaxConcurrentOperationCount:");
  b.method<&NSOperationQueue::maxConcurrentOperationCount>("maxConcurrentOperationCount");
  b.method<&NSOperationQueue::operationCount>("operationCount");
  b.method<&NSOperationQueue::cancelAllOperations>("cancelAllOperations");
  b.method<&NSOperationQueue::waitUntilAllOperationsAreFinished>("waitUntilAllOperationsAreFinished");
}

namespace {
thread_local NSOperationQueue* tCurrentQueue = nullptr;
}

void NSOperation::start() {
  if (!cancelled_) main();
  // Set for a cancelled operation too, so finished does not mean that main() ran.
  finished_ = true;
}

Ref<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(Block<void()>* block) {
  // The Ref keeps the block alive until the operation has run; a nil block gives an operation that
  // does nothing.
  Ref<Block<void()>> b = block;
  return make<NSBlockOperation>([b] {
    if (b) (*b)();
  });
}

NSOperationQueue* NSOperationQueue::mainQueue() {
  static NSOperationQueue* q = [] {
    NSOperationQueue* queue = make<NSOperationQueue>().detach();  // lives for the process
    queue->isMain_ = true;
    queue->max_ = 1;
    return queue;
  }();
  return q;
}

Ref<NSOperationQueue> NSOperationQueue::currentQueue() {
  if (tCurrentQueue) return tCurrentQueue;
  return isMainThread() ? mainQueue() : nullptr;
}

void NSOperationQueue::addOperation(NSOperation* op) {
  if (!op) return;
  {
    std::lock_guard lock(mutex_);
    pending_.emplace_back(op);
  }
  // Called after the lock is released, because schedule() takes the same non-recursive mutex.
  schedule();
}

void NSOperationQueue::addOperationWithBlock(Block<void()>* block) {
  addOperation(NSBlockOperation::blockOperationWithBlock(block).get());
}

void NSOperationQueue::addOperationWithFunction(std::function<void()> work) {
  addOperation(make<NSBlockOperation>(std::move(work)).get());
}

void NSOperationQueue::setMaxConcurrentOperationCount(long n) {
  {
    std::lock_guard lock(mutex_);
    // The main queue keeps its limit of 1 whatever is asked, which preserves its one-at-a-time
    // order.
    if (!isMain_) max_ = n;
  }
  schedule();
}

unsigned long NSOperationQueue::operationCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size() + static_cast<unsigned long>(running_);
}

void NSOperationQueue::cancelAllOperations() {
  std::lock_guard lock(mutex_);
  // Cancelled operations stay queued and still pass through start(), which skips main(), so the
  // counts and waiters settle as usual.
  for (auto& op : pending_) op->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return pending_.empty() && running_ == 0; });
}

void NSOperationQueue::schedule() {
  for (;;) {
    Ref<NSOperation> op;
    {
      std::lock_guard lock(mutex_);
      // A negative limit means none, and 0 starts nothing. With a limit of 2 and three operations
      // added, the third waits here until a runOne() lowers running_ to 1.
      if (pending_.empty() || (max_ >= 0 && running_ >= max_)) return;
      op = std::move(pending_.front());
      pending_.pop_front();
      // Counted under the same lock as the pop, so a waiter can't see the queue as idle between
      // the two.
      ++running_;
    }
    Ref<NSOperationQueue> self(this);  // the queue lives while its work runs
    auto task = [self, op]() mutable { self->runOne(std::move(op)); };
    if (isMain_) NSRunLoop::main()->perform(std::move(task));
    else fdn::runOnWorker(std::move(task));
  }
}

void NSOperationQueue::runOne(Ref<NSOperation> op) {
  // Saved and restored so that currentQueue() is right again for whatever this thread was doing
  // before.
  NSOperationQueue* outer = tCurrentQueue;
  tCurrentQueue = this;
  op->start();
  op = nullptr;  // released once run
  tCurrentQueue = outer;
  {
    std::lock_guard lock(mutex_);
    --running_;
    if (pending_.empty() && running_ == 0) idle_.notify_all();
  }
  schedule();
}
