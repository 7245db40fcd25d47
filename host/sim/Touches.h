// A finger on the host's screen, for scripted sessions: press at a window
// point, hold while the main run loop runs on the steady clock, lift.
// Main thread only.
#pragma once

#include "foundation/core/Result.h"
#include "uikit/Geometry.h"

namespace host::sim {

fdn::Status pressAndHold(CGPoint windowPoint, double seconds);

}  // namespace host::sim
