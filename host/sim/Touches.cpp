/*
 * Holds a press by running the main loop between touch-down and touch-up; a failed touch-down
 * returns at once, without either.
 */
#include "sim/Touches.h"

#include "foundation/RunLoop.h"
#include "uikit/SimulatedUser.h"

namespace host::sim {

fdn::Status pressAndHold(CGPoint windowPoint, double seconds) {
  if (auto st = uikit::sim::touchDown(windowPoint, uikit::sim::now()); !st) return st;
  NSRunLoop::main()->runUntil([] { return false; }, seconds);
  return uikit::sim::touchUp(windowPoint, uikit::sim::now());
}

}  // namespace host::sim
