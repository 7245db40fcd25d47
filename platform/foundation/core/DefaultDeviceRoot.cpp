/*
 * Picks a device root by taking the first non-empty of three candidates; the environment lookup
 * stays apart from the choice, which depends on nothing but its arguments.
 */
#include <cstdlib>

#include "DevicePath.h"

namespace fdn {
namespace {

// Tests the pointer first, since std::getenv() gives null for an unset variable.
bool set(const char* value) { return value && *value; }

}  // namespace

Result<std::string> defaultDeviceRootFrom(const char* variable, const char* dataHome, const char* home) {
  if (set(variable)) return std::string(variable);
  if (set(dataHome)) return std::string(dataHome) + "/host-sim/device";
  if (set(home)) return std::string(home) + "/.local/share/host-sim/device";
  return makeError(std::string("no device root: none of ") + kDeviceRootVariable +
                   ", XDG_DATA_HOME and HOME is set; give one with --device-root DIR");
}

Result<std::string> defaultDeviceRoot() {
  return defaultDeviceRootFrom(std::getenv(kDeviceRootVariable), std::getenv("XDG_DATA_HOME"),
                               std::getenv("HOME"));
}

}  // namespace fdn
