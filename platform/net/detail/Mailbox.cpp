/*
 * Runs posted work in order through a single queued operation, with scheduled_ telling post()
 * whether one is already pending or running.
 */
#include "Mailbox.h"

#include "foundation/NSOperationQueue.h"

namespace net_detail {

Mailbox::Mailbox(Ref<NSOperationQueue> queue) : queue_(std::move(queue)) {}

Mailbox::~Mailbox() = default;

void Mailbox::post(Ref<NSObject> owner, std::function<void()> work) {
  {
    std::lock_guard hold(lock_);
    items_.push_back(std::move(work));
    if (scheduled_) return;
    scheduled_ = true;
  }
  queue_->addOperationWithFunction([this, owner = std::move(owner)] { drain(); });
}

void Mailbox::drain() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard hold(lock_);
      if (items_.empty()) {
        // Cleared under the lock that saw the list empty, so a concurrent post() is either drained
        // here or schedules a new operation.
        scheduled_ = false;
        return;
      }
      next = std::move(items_.front());
      items_.pop_front();
    }
    // Runs unlocked, so an item may itself post().
    next();
  }
}

}  // namespace net_detail
