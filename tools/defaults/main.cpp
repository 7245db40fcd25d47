// defaults: reads and edits the app's user defaults on a simulated device
// (CommandLine.h). Exit 0 on success, 1 with one line naming the cause when
// the command fails, 2 for a usage error.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Domain.h"
#include "foundation/core/DevicePath.h"

namespace {

int fail(const std::string& what) {
  std::fprintf(stderr, "defaults: %s\n", what.c_str());
  return 1;
}

// The named device must exist; the shared default one is made on first use.
fdn::Result<std::string> deviceRootFor(const defaults::Command& command) {
  std::error_code ec;
  if (command.deviceRoot) {
    if (!std::filesystem::is_directory(*command.deviceRoot, ec))
      return fdn::makeError("device root '" + *command.deviceRoot + "' is not a folder");
    return *command.deviceRoot;
  }
  return fdn::defaultDeviceRoot();
}

}  // namespace

int main(int argc, char** argv) {
  fdn::Result<defaults::Command> command = defaults::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!command) {
    std::fprintf(stderr, "defaults: %s\n%s", command.error().message.c_str(), defaults::kUsage);
    return 2;
  }
  if (command->verb == defaults::Command::Verb::Help) {
    std::fputs(defaults::kUsage, stdout);
    return 0;
  }
  if (command->verb == defaults::Command::Verb::Version) {
    std::printf("defaults %s\n", TOOLS_VERSION);
    return 0;
  }
  fdn::Result<std::string> root = deviceRootFor(*command);
  if (!root) return fail(root.error().message);
  fdn::setDeviceRoot(*root);
  fdn::Result<std::string> out = defaults::runCommand(*command);
  if (!out) return fail(out.error().message);
  std::fputs(out->c_str(), stdout);
  return 0;
}
