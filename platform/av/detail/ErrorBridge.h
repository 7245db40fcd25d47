// Turns media engine errors into the platform's NSError values. The engine works
// on host paths; callers know device paths, so every host path the message names
// is given back as the device path it came from.
//
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "av/engine/Error.h"
#include "runtime/Ref.h"

class NSError;

namespace av::bridge {

/// Host paths an engine message may name, each with the device path to show instead.
using PathNames = std::vector<std::pair<std::string, std::string>>;

/// An AVFoundationErrorDomain error with `code` and `description`.
Ref<NSError> avError(long code, const std::string& description);

/// The platform's error for an engine error.
Ref<NSError> toNSError(const av::Error& error, const PathNames& names);

/// `text` with each host path of `names` replaced by its device path.
std::string withDevicePaths(std::string text, const PathNames& names);

}  // namespace av::bridge
