// Turns libav* status codes into the engine's error values.
#pragma once

#include <string>

#include "av/engine/Error.h"

namespace av::detail {

/// libav*'s own words for a negative status code ("Invalid data found when ...").
std::string libavMessage(int status);

/// An Error of the given code whose message is `what` followed by libav*'s words.
Error libavError(ErrorCode code, const std::string& what, int status);

}  // namespace av::detail
