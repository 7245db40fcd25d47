// host-sim's command line:
//
//   host-sim [--device-root DIR] [--catalog FILE] [--script FILE|-] [--tweaks DIR]
//
// --script - reads the whole script from stdin; without --script the steps are
// read from stdin a line at a time, as a person types them.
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
  bool help = false;
};

inline constexpr const char* kUsage =
    "usage: host-sim [--device-root DIR] [--catalog FILE] [--script FILE|-] [--tweaks DIR]";

fdn::Result<Options> parseOptions(const std::vector<std::string>& args);

}  // namespace host::sim
