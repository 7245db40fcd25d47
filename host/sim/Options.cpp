#include "sim/Options.h"

namespace host::sim {
namespace {

// The platform's authorisation statuses, by the words a person uses for them.
std::optional<long> photoStatus(const std::string& word) {
  if (word == "restricted") return 1;
  if (word == "denied") return 2;
  if (word == "granted") return 3;
  if (word == "limited") return 4;
  return std::nullopt;
}

}  // namespace

fdn::Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--list-videos") {
      options.listVideos = true;
      continue;
    }
    if (arg == "--serve") {
      if (options.serve) return fdn::makeError("--serve is given twice");
      options.serve = 0;
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        const std::string& port = args[++i];
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) > 65535)
          return fdn::makeError("--serve takes a port from 0 to 65535, not \"" + port + "\"");
        options.serve = std::stoi(port);
      }
      continue;
    }
    if (arg == "--photos") {
      if (i + 1 == args.size()) return fdn::makeError("--photos needs a value");
      if (options.photos) return fdn::makeError("--photos is given twice");
      options.photos = photoStatus(args[++i]);
      if (!options.photos)
        return fdn::makeError("--photos takes granted, limited, denied or restricted, not \"" +
                              args[i] + "\"");
      continue;
    }
    std::optional<std::string>* slot = arg == "--device-root" ? &options.deviceRoot
                                       : arg == "--catalog"   ? &options.catalog
                                       : arg == "--script"    ? &options.script
                                       : arg == "--tweaks"    ? &options.tweaks
                                       : arg == "--snapshots" ? &options.snapshots
                                                              : nullptr;
    if (!slot) return fdn::makeError("unknown argument \"" + arg + "\"");
    if (i + 1 == args.size() || args[i + 1].empty())
      return fdn::makeError(arg + " needs a value");
    if (*slot) return fdn::makeError(arg + " is given twice");
    *slot = args[++i];
  }
  if (options.listVideos && !options.catalog) return fdn::makeError("--list-videos needs --catalog");
  return options;
}

}  // namespace host::sim
