#include "sim/MainThreadAction.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "foundation/RunLoop.h"

namespace host::sim {
namespace {

// Shared by the waiting thread and the main run loop; whichever comes first
// decides whether the action runs.
struct Handoff {
  enum class Stage { Waiting, Taken, Withdrawn, Done };
  std::mutex lock;
  std::condition_variable changed;
  Stage stage = Stage::Waiting;
  fdn::Status outcome;
};

}  // namespace

std::optional<fdn::Status> runOnMainThread(std::function<fdn::Status()> action, std::chrono::milliseconds wait) {
  auto handoff = std::make_shared<Handoff>();
  NSRunLoop::main()->perform([handoff, action = std::move(action)] {
    {
      std::lock_guard hold(handoff->lock);
      if (handoff->stage == Handoff::Stage::Withdrawn) return;
      handoff->stage = Handoff::Stage::Taken;
    }
    fdn::Status outcome = action();
    {
      std::lock_guard hold(handoff->lock);
      handoff->outcome = std::move(outcome);
      handoff->stage = Handoff::Stage::Done;
    }
    handoff->changed.notify_all();
  });
  std::unique_lock hold(handoff->lock);
  handoff->changed.wait_for(hold, wait, [&] { return handoff->stage != Handoff::Stage::Waiting; });
  if (handoff->stage == Handoff::Stage::Waiting) {
    handoff->stage = Handoff::Stage::Withdrawn;
    return std::nullopt;
  }
  // Taken in time: it is running now, and its outcome is what the reply says.
  handoff->changed.wait(hold, [&] { return handoff->stage == Handoff::Stage::Done; });
  return std::move(handoff->outcome);
}

}  // namespace host::sim
