#include "CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "foundation/core/DevicePath.h"

namespace defaults {

const char* const kUsage =
    "usage: defaults [--device-root DIR] read <bundle id> [key]\n"
    "       defaults [--device-root DIR] write <bundle id> <key> [-bool|-int|-float|-string] <value>\n"
    "       defaults [--device-root DIR] delete <bundle id> [key]\n";

namespace {

fdn::Error wrong(const std::string& what) { return fdn::makeError(what); }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

fdn::Result<fdn::Value> typedValue(const std::string& type, const std::string& text) {
  if (type == "-string") return fdn::Value(text);
  if (type == "-bool") {
    std::string t = lower(text);
    if (t == "yes" || t == "true" || t == "1") return fdn::Value(true);
    if (t == "no" || t == "false" || t == "0") return fdn::Value(false);
    return wrong("-bool takes YES or NO, not '" + text + "'");
  }
  if (type == "-int") {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
      return wrong("-int takes a whole number in 64 bits, not '" + text + "'");
    return fdn::Value(v);
  }
  if (type == "-float") {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
      return wrong("-float takes a number, not '" + text + "'");
    return fdn::Value(v);
  }
  return wrong("unknown value type '" + type + "' (use -bool, -int, -float or -string)");
}

fdn::Result<Command::Verb> verbOf(const std::string& word) {
  if (word == "read") return Command::Verb::Read;
  if (word == "write") return Command::Verb::Write;
  if (word == "delete") return Command::Verb::Delete;
  return wrong("unknown command '" + word + "' (use read, write or delete)");
}

}  // namespace

fdn::Result<Command> parseCommandLine(const std::vector<std::string>& args) {
  Command cmd;
  std::size_t i = 0;
  if (i < args.size() && args[i] == "--device-root") {
    if (i + 1 >= args.size() || args[i + 1].empty()) return wrong("--device-root needs a folder");
    cmd.deviceRoot = args[i + 1];
    i += 2;
  }
  if (i >= args.size()) return wrong("missing command");
  fdn::Result<Command::Verb> verb = verbOf(args[i++]);
  if (!verb) return verb.error();
  cmd.verb = *verb;
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (rest.empty()) return wrong("missing bundle id");
  cmd.bundleId = rest[0];
  if (!fdn::device::isValidBundleId(cmd.bundleId)) return wrong("invalid bundle id '" + cmd.bundleId + "'");
  if (cmd.verb != Command::Verb::Write) {
    if (rest.size() > 2) return wrong("too many arguments");
    if (rest.size() == 2) cmd.key = rest[1];
  } else {
    if (rest.size() < 3) return wrong("write needs a key and a value");
    cmd.key = rest[1];
    if (rest.size() == 3) {
      cmd.value = fdn::Value(rest[2]);
    } else if (rest.size() == 4) {
      fdn::Result<fdn::Value> v = typedValue(rest[2], rest[3]);
      if (!v) return v.error();
      cmd.value = std::move(*v);
    } else {
      return wrong("too many arguments");
    }
  }
  if (cmd.key && cmd.key->empty()) return wrong("the key must not be empty");
  return cmd;
}

}  // namespace defaults
