/*
 * Reads the arguments from left to right into Options and stops at the first error. Switches and
 * options with value rules of their own are handled one by one, and the remaining options, which
 * take plain text, share one lookup at the end of the loop. Taking a value advances i, so it is
 * not read again as an argument.
 */
#include "sim/Options.h"

#include <charconv>
#include <cmath>

namespace host::sim {
namespace {

// The platform's authorisation statuses, by the words a person uses for them.
std::optional<long> photoStatus(const std::string& word) {
  // These are PHAuthorizationStatus values; 0, not determined, has no word here.
  if (word == "restricted") return 1;
  if (word == "denied") return 2;
  if (word == "granted") return 3;
  if (word == "limited") return 4;
  return std::nullopt;
}

// A number of seconds, 0 or more.
std::optional<double> secondsValue(const std::string& word) {
  double v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // The whole word must be a number: "0.5" passes, while "5s" stops at the s and is refused, as
  // are "-1" and "inf".
  if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v) || v < 0) return std::nullopt;
  return v;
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
      // The next argument counts as a port unless it is empty or starts with a dash, so "--serve
      // --log" keeps port 0.
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        const std::string& port = args[++i];
        // Length and digits are checked before stoi, which therefore cannot throw; 70000 gets that
        // far and fails the range check.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) > 65535)
          return fdn::makeError("--serve takes a port from 0 to 65535, not \"" + port + "\"");
        options.serve = std::stoi(port);
      }
      continue;
    }
    if (arg == "--log") {
      options.log = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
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
    if (arg == "--quit-wait") {
      if (i + 1 == args.size()) return fdn::makeError("--quit-wait needs a value");
      auto seconds = secondsValue(args[++i]);
      if (!seconds) return fdn::makeError("--quit-wait takes a number of seconds, not \"" + args[i] + "\"");
      options.quitWait = *seconds;
      continue;
    }
    std::optional<std::string>* slot = arg == "--device-root" ? &options.deviceRoot
                                       : arg == "--catalog"   ? &options.catalog
                                       : arg == "--script"    ? &options.script
                                       : arg == "--tweaks"    ? &options.tweaks
                                       : arg == "--snapshots" ? &options.snapshots
                                                              : nullptr;
    if (!slot) return fdn::makeError("unknown argument \"" + arg + "\"");
    // A value may start with a dash, since "--script -" must work.
    if (i + 1 == args.size() || args[i + 1].empty())
      return fdn::makeError(arg + " needs a value");
    if (*slot) return fdn::makeError(arg + " is given twice");
    *slot = args[++i];
  }
  // Checked after the loop, so the two options may come in either order.
  if (options.listVideos && !options.catalog) return fdn::makeError("--list-videos needs --catalog");
  return options;
}

}  // namespace host::sim
