// The command line of the defaults tool, parsed into one Command.
//
//   defaults [--device-root DIR] read <bundle id> [key]
//   defaults [--device-root DIR] write <bundle id> <key> [-bool|-int|-float|-string] <value>
//   defaults [--device-root DIR] delete <bundle id> [key]
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/core/PlistValue.h"
#include "foundation/core/Result.h"

namespace defaults {

struct Command {
  enum class Verb { Read, Write, Delete };
  Verb verb = Verb::Read;
  std::string deviceRoot = "/";    ///< Host folder holding the device's files.
  std::string bundleId;
  std::optional<std::string> key;  ///< Absent: the whole domain (read, delete).
  fdn::Value value;                ///< Write only.
};

/// args excludes the program name. Errors say what is wrong with the line.
fdn::Result<Command> parseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace defaults
