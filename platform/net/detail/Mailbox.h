// One task's line of delegate calls on its session's delegate queue.
//
// Work posted here runs on the delegate queue one item at a time, in the order
// posted, even when the queue itself is concurrent: at most one operation of
// the mailbox is on the queue, and it runs every item present before it ends.
// So a task's progress calls never overtake its final call.
//
// Thread-safety: post() from any thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "runtime/Ref.h"

class NSOperationQueue;

namespace net_detail {

class Mailbox {
 public:
  explicit Mailbox(Ref<NSOperationQueue> queue);
  ~Mailbox();
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // `owner` keeps the mailbox alive until the work has run.
  void post(Ref<NSObject> owner, std::function<void()> work);

 private:
  void drain();

  Ref<NSOperationQueue> queue_;
  std::mutex lock_;
  std::deque<std::function<void()>> items_;
  bool scheduled_ = false;
};

}  // namespace net_detail
