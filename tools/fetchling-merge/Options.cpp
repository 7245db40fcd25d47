#include "Options.h"

#include <cmath>
#include <cstdlib>

namespace merge_tool {

const char* const kUsage = "usage: fetchling-merge --video FILE --audio FILE [--duration SECONDS] -o OUT";

namespace {

fdn::Result<double> parseSeconds(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0)
    return fdn::makeError("--duration takes a number of seconds, not \"" + text + "\"");
  return value;
}

}  // namespace

fdn::Result<Options> parseOptions(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag != "--video" && flag != "--audio" && flag != "--duration" && flag != "-o")
      return fdn::makeError("unknown argument \"" + flag + "\"");
    if (i + 1 == args.size()) return fdn::makeError(flag + " needs a value");
    const std::string& value = args[++i];
    if (flag == "--video") o.video = value;
    else if (flag == "--audio") o.audio = value;
    else if (flag == "-o") o.output = value;
    else if (auto seconds = parseSeconds(value); seconds) o.durationSeconds = *seconds;
    else return seconds.error();
  }
  if (o.video.empty()) return fdn::makeError("missing --video FILE");
  if (o.audio.empty()) return fdn::makeError("missing --audio FILE");
  if (o.output.empty()) return fdn::makeError("missing -o OUT");
  return o;
}

}  // namespace merge_tool
