// An action of the device page, handed from a server thread to the main run
// loop, whose reply waits for its outcome there. An action the main run loop
// has not taken when the wait ends is withdrawn: it never runs afterwards, so
// a person told "the device is busy" is not surprised by a tap landing later.
//
//   auto outcome = host::sim::runOnMainThread([] { return tapSomething(); }, 5s);
//   if (!outcome) reply(503, "the device is busy; nothing was done");
//
// Thread-safety: any thread but the main one (the wait would never end there).
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "foundation/core/Result.h"

namespace host::sim {

// The action's outcome, or nothing when it was withdrawn untaken after `wait`.
std::optional<fdn::Status> runOnMainThread(std::function<fdn::Status()> action, std::chrono::milliseconds wait);

}  // namespace host::sim
