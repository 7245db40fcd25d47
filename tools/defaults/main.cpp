// defaults: reads and edits the app's user defaults on a simulated device.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Domain.h"
#include "foundation/core/DevicePath.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(defaults::kUsage, stdout);
    return 0;
  }
  fdn::Result<defaults::Command> command = defaults::parseCommandLine(args);
  if (!command) {
    std::fprintf(stderr, "defaults: %s\n%s", command.error().message.c_str(), defaults::kUsage);
    return 1;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(command->deviceRoot, ec)) {
    std::fprintf(stderr, "defaults: device root '%s' is not a folder\n", command->deviceRoot.c_str());
    return 1;
  }
  fdn::setDeviceRoot(command->deviceRoot);
  fdn::Result<std::string> out = defaults::runCommand(*command);
  if (!out) {
    std::fprintf(stderr, "defaults: %s\n", out.error().message.c_str());
    return 1;
  }
  std::fputs(out->c_str(), stdout);
  return 0;
}
