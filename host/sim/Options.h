// host-sim's command line:
//
//   host-sim [--device-root DIR] [--catalog FILE] [--script FILE|-] [--tweaks DIR]
//            [--photos granted|limited|denied|restricted] [--snapshots DIR]
//            [--serve [PORT]]
//   host-sim --catalog FILE --list-videos
//
// --script - reads the whole script from stdin; without --script the steps are
// read from stdin a line at a time, as a person types them. --photos says what
// the user answers when the app asks for the photo library (the device forgets
// any earlier answer for the session); "restricted" means nobody may grant it.
// --list-videos prints the catalog's video ids, one a line, and ends.
// --snapshots DIR writes a picture of the screen after each `screen` step.
// --serve [PORT] serves the live device page on 127.0.0.1 (PORT 0, the
// default, takes any free port; the address is printed) and, once the steps
// have ended without a quit, keeps serving until interrupted (Ctrl-C).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/core/Result.h"

namespace host::sim {

struct Options {
  std::optional<std::string> deviceRoot;
  std::optional<std::string> catalog;
  std::optional<std::string> script;  // "-" for stdin
  std::optional<std::string> tweaks;
  std::optional<std::string> snapshots;  // a folder
  std::optional<int> serve;              // a port on 127.0.0.1, 0 for any
  std::optional<long> photos;  // a photo-library authorisation status, 1 to 4
  bool listVideos = false;
  bool help = false;
};

inline constexpr const char* kUsage =
    "usage: host-sim [--device-root DIR] [--catalog FILE] [--script FILE|-] [--tweaks DIR] "
    "[--photos granted|limited|denied|restricted] [--snapshots DIR] [--serve [PORT]] [--list-videos]";

fdn::Result<Options> parseOptions(const std::vector<std::string>& args);

}  // namespace host::sim
