// The state behind one NSURLSession: its network threads (an engine pool),
// its copied settings, its delegate and queue, and the bookkeeping that tells
// when an invalidated session may let its delegate go.
//
// Lock order: a task's lock may be taken while holding nothing else; the
// core's lock is never held while calling the engine, a task or a delegate.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "EnginePool.h"
#include "foundation/NSOperationQueue.h"
#include "net/NSURLSessionConfiguration.h"
#include "net/NSURLSessionTask.h"


namespace net_detail {

class SessionCore {
 public:
  SessionCore(Ref<NSURLSessionConfiguration> configuration, Ref<NSObject> delegate, Ref<NSOperationQueue> queue,
              bool shared);
  ~SessionCore();

  // The network threads.
  EnginePool& engines() { return *engines_; }

  Ref<NSURLSessionConfiguration> configuration() const { return configuration_; }
  Ref<NSOperationQueue> queue() const { return queue_; }
  Ref<NSObject> delegate() const;
  bool shared() const { return shared_; }

  // A new task id, or 0 when the session is invalidated.
  unsigned long reserveTaskId();
  // Keeps track of a new task until it ends, so invalidateAndCancel reaches
  // it; false (and not kept) when the session was invalidated since its id
  // was reserved: that invalidation has cancelled the tasks it knew of.
  bool trackTask(NSURLSessionTask* task);
  // One more under way: a task resumed or cancelled before it began (until
  // noteEnded), or a hold of the session (NSURLSession::holdInvalidation).
  void noteLive();
  // A hold is over without a task's end; true when the session should now
  // finish invalidating.
  bool noteHoldEnded();
  // A task's last call ran; true when the session should now finish invalidating.
  bool noteEnded(unsigned long identifier);
  // Marks the session invalid; true when nothing is left and it should finish now.
  bool invalidate();
  // Every task not yet ended, for cancelling.
  std::vector<Ref<NSURLSessionTask>> tasks() const;
  // Drops the delegate (after its last call).
  void releaseDelegate();
  void stopEngine();

 private:
  // True once: when the session is invalid and no task is left.
  bool claimFinishLocked();

  Ref<NSURLSessionConfiguration> configuration_;
  Ref<NSOperationQueue> queue_;
  const bool shared_;
  std::unique_ptr<EnginePool> engines_;

  mutable std::mutex lock_;
  Ref<NSObject> delegate_;
  bool invalid_ = false;
  bool finishing_ = false;
  long live_ = 0;
  unsigned long nextId_ = 1;
  std::map<unsigned long, Weak<NSURLSessionTask>> tasks_;
};

}  // namespace net_detail
