// The command line of fetchling-merge, parsed into Options.
//
//   fetchling-merge --video FILE --audio FILE [--duration SECONDS] -o OUT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/core/Result.h"

namespace merge_tool {

struct Options {
  std::string video;
  std::string audio;
  std::string output;
  /// The media's length as the player knows it; absent: the video file's own.
  std::optional<double> durationSeconds;
};

/// args excludes the program name. Errors say what is wrong with the line.
fdn::Result<Options> parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace merge_tool
