/*
 * Passes each published picture to the waiting threads by swapping one shared pointer to an
 * unchanging frame under a lock, so a reader's frame stays intact while newer ones replace it.
 */
#include "sim/PageState.h"

namespace host::sim {

void PageState::publish(PageFrame frame) {
  {
    std::lock_guard hold(lock_);
    frame.version = ++version_;
    // The description carries its number first, for the page.
    if (frame.json.size() > 1 && frame.json.front() == '{')
      frame.json = "{\"version\":" + std::to_string(frame.version) + (frame.json.size() > 2 ? "," : "") +
                   frame.json.substr(1);
    latest_ = std::make_shared<const PageFrame>(std::move(frame));
  }
  changed_.notify_all();
}

std::shared_ptr<const PageFrame> PageState::latest() const {
  std::lock_guard hold(lock_);
  return latest_;
}

std::shared_ptr<const PageFrame> PageState::waitNewer(uint64_t seen, std::chrono::milliseconds wait) const {
  std::unique_lock hold(lock_);
  // The predicate is tested before sleeping and after each wakeup, so a frame published earlier is
  // returned at once: seen 3 with version 5 gives frame 5, and 4 is skipped.
  changed_.wait_for(hold, wait, [&] { return closed_ || (latest_ && latest_->version > seen); });
  if (closed_ || !latest_ || latest_->version <= seen) return nullptr;
  return latest_;
}

void PageState::close() {
  {
    std::lock_guard hold(lock_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool PageState::closed() const {
  std::lock_guard hold(lock_);
  return closed_;
}

}  // namespace host::sim
