#include "sim/Options.h"

namespace host::sim {

fdn::Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    std::optional<std::string>* slot = arg == "--device-root" ? &options.deviceRoot
                                       : arg == "--catalog"   ? &options.catalog
                                       : arg == "--script"    ? &options.script
                                       : arg == "--tweaks"    ? &options.tweaks
                                                              : nullptr;
    if (!slot) return fdn::makeError("unknown argument \"" + arg + "\"");
    if (i + 1 == args.size() || args[i + 1].empty())
      return fdn::makeError(arg + " needs a value");
    if (*slot) return fdn::makeError(arg + " is given twice");
    *slot = args[++i];
  }
  return options;
}

}  // namespace host::sim
