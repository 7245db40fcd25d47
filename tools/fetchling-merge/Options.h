// The command line of fetchling-merge, parsed into Options.
//
//   fetchling-merge --video FILE --audio FILE [--duration SECONDS] [-y] [-v] -o OUT
//
// Options are rows of one table (Options.cpp); "--name=value" works as well
// as "--name value".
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
  /// -y: an existing OUT (a file or a link, never a folder) is replaced once the merge is done.
  bool replace = false;
  /// -v: the merger's log lines on standard error.
  bool verbose = false;
  bool help = false;
  bool version = false;
};

/// args excludes the program name. Errors say what is wrong with the line.
fdn::Result<Options> parseOptions(const std::vector<std::string>& args);

/// Whether a file name ends in an MPEG-4 extension (.mp4, .m4v, .m4a, .mov).
bool hasMpeg4Extension(const std::string& path);

extern const char* const kUsage;
extern const char* const kHelp;

}  // namespace merge_tool
