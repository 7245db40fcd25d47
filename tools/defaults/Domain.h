// Runs a defaults Command against the preferences file of the device's app:
// Library/Preferences/<bundle id>.plist in its data container, a binary
// property list as the device writes it.
#pragma once

#include <string>

#include "CommandLine.h"
#include "foundation/core/Result.h"

namespace defaults {

/// What the command prints on success (may be empty). The device root must
/// already be set. A failure leaves the preferences file as it was.
fdn::Result<std::string> runCommand(const Command& command);

}  // namespace defaults
