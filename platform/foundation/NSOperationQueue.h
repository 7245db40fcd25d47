// Operations and operation queues.
//
// A queue made with make<NSOperationQueue>() is concurrent: its operations run on
// the shared worker pool, as many at once as maxConcurrentOperationCount allows
// (-1, the default: as many as the pool gives). The main queue runs its operations
// on the main thread, one at a time, in the order added. While an operation runs,
// currentQueue() is the queue that runs it (nil elsewhere, the main queue on the
// main thread).
//
// A queue stays alive while it has operations; an operation is released once run.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <condition_variable>

#include "runtime/Block.h"
#include "runtime/ClassDef.h"

class NSOperation : public NSObject {
  RT_DECLARE_CLASS(NSOperation, NSObject)
 public:
  void start();  // runs main() unless cancelled
  virtual void main() {}
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }
  bool isFinished() const { return finished_; }

 private:
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
};

class NSBlockOperation : public NSOperation {
  RT_DECLARE_CLASS(NSBlockOperation, NSOperation)
 public:
  explicit NSBlockOperation(std::function<void()> work) : work_(std::move(work)) {}
  static Ref<NSBlockOperation> blockOperationWithBlock(Block<void()>* block);
  void main() override {
    if (work_) work_();
  }

 private:
  std::function<void()> work_;
};

class NSOperationQueue : public NSObject {
  RT_DECLARE_CLASS(NSOperationQueue, NSObject)
 public:
  NSOperationQueue() = default;
  static NSOperationQueue* mainQueue();
  static Ref<NSOperationQueue> currentQueue();

  void addOperation(NSOperation* op);
  void addOperationWithBlock(Block<void()>* block);
  void addOperationWithFunction(std::function<void()> work);  // the same, for C++ callers
  void setMaxConcurrentOperationCount(long n);
  long maxConcurrentOperationCount() const { return max_; }
  unsigned long operationCount() const;
  void cancelAllOperations();
  // Blocks until every operation added so far has run. Not on the queue's own threads.
  void waitUntilAllOperationsAreFinished();
  bool isMain() const { return isMain_; }

 private:
  void schedule();
  void runOne(Ref<NSOperation> op);

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Ref<NSOperation>> pending_;
  long running_ = 0;
  long max_ = -1;
  bool isMain_ = false;
};
