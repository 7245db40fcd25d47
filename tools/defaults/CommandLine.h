// The command line of the defaults tool, parsed into one Command.
//
//   defaults [--device-root DIR] read <bundle id> [key]
//   defaults [--device-root DIR] read-type <bundle id> <key>
//   defaults [--device-root DIR] write <bundle id> <key> [type] <value>...   (TypedValue.h)
//   defaults [--device-root DIR] delete <bundle id> [key]
//   defaults [--device-root DIR] domains
//   defaults [--device-root DIR] export <bundle id> <file|->
//   defaults [--device-root DIR] import <bundle id> <file|->
//
// Without --device-root the tool works on the device every program shares
// (fdn::defaultDeviceRoot(): $SIM_DEVICE_ROOT, else the user's data directory).
// What the device platform's own command has and this one lacks (rename, find,
// -g, -currentHost, -host, -data) is refused by name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TypedValue.h"
#include "foundation/core/PlistValue.h"
#include "foundation/core/Result.h"

namespace defaults {

struct Command {
  enum class Verb { Read, ReadType, Write, Delete, Domains, Export, Import, Help, Version };
  Verb verb = Verb::Read;
  std::optional<std::string> deviceRoot;  ///< Absent: the shared default device.
  std::string bundleId;
  std::optional<std::string> key;  ///< Absent: the whole domain (read, delete).
  WriteValue value;                ///< Write only.
  std::string file;                ///< Export and import: a host path, or "-".
};

/// args excludes the program name. Errors say what is wrong with the line;
/// every one of them is a usage error.
fdn::Result<Command> parseCommandLine(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace defaults
