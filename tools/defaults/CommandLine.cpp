/*
 * Turns the argument words into one Command in three steps: leading options, then the verb, then
 * the operands that verb takes. parseCommandLine walks the options and hands the words after the
 * verb to parseRest, which checks their count and fills the fields that Domain.cpp later relies
 * on. The first problem found ends the parse with an error. The value words of a write go on to
 * parseWriteValue.
 */
#include "CommandLine.h"

#include "foundation/core/DevicePath.h"

namespace defaults {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file.
const char* const kUsage =
    "usage: defaults [--device-root DIR] read <bundle id> [key]\n"
    "       defaults [--device-root DIR] read-type <bundle id> <key>\n"
    "       defaults [--device-root DIR] write <bundle id> <key> [-string|-int|-float|-bool|-date] <value>\n"
    "       defaults [--device-root DIR] write <bundle id> <key> -array|-array-add <value>...\n"
    "       defaults [--device-root DIR] write <bundle id> <key> -dict|-dict-add <key> <value>...\n"
    "       defaults [--device-root DIR] delete <bundle id> [key]\n"
    "       defaults [--device-root DIR] domains\n"
    "       defaults [--device-root DIR] export|import <bundle id> <file|->\n"
    "The device is DIR, else $SIM_DEVICE_ROOT, else $XDG_DATA_HOME/host-sim/device\n"
    "(~/.local/share/host-sim/device), the one host-sim runs on.\n";

namespace {

fdn::Error wrong(const std::string& what) { return fdn::makeError(what); }

struct VerbName {
  const char* word;
  Command::Verb verb;
};

// Version has no word here, so it is reached only through --version.
constexpr VerbName kVerbs[] = {
    {"read", Command::Verb::Read},       {"read-type", Command::Verb::ReadType},
    {"write", Command::Verb::Write},     {"delete", Command::Verb::Delete},
    {"domains", Command::Verb::Domains}, {"export", Command::Verb::Export},
    {"import", Command::Verb::Import},   {"help", Command::Verb::Help},
};

// What the platform's own command knows and this one does not do.
constexpr const char* kUnsupported[] = {"rename", "find", "-g", "-globalDomain", "NSGlobalDomain",
                                        "-currentHost", "-host", "remove"};

// The unsupported words are searched second, so that a known but missing command gets its own
// message rather than the one for a typing mistake.
fdn::Result<Command::Verb> verbOf(const std::string& word) {
  for (const VerbName& v : kVerbs)
    if (word == v.word) return v.verb;
  for (const char* u : kUnsupported)
    if (word == u) return wrong(word + " is not supported by this defaults");
  return wrong("unknown command '" + word + "' (use read, read-type, write, delete, domains, export or import)");
}

fdn::Status takeBundleId(Command& cmd, const std::vector<std::string>& rest) {
  if (rest.empty()) return wrong("missing bundle id");
  cmd.bundleId = rest[0];
  // Runs before the validity check so that "read -g" or "read NSGlobalDomain" is refused as
  // unsupported, whatever isValidBundleId thinks of the word.
  for (const char* u : kUnsupported)
    if (cmd.bundleId == u) return wrong(cmd.bundleId + " is not supported by this defaults");
  if (!fdn::device::isValidBundleId(cmd.bundleId)) return wrong("invalid bundle id '" + cmd.bundleId + "'");
  return {};
}

// Here rest[0] is the bundle id, rest[1] the key or file, and the remaining words belong to write.
fdn::Status parseRest(Command& cmd, const std::vector<std::string>& rest) {
  using V = Command::Verb;
  if (cmd.verb == V::Domains || cmd.verb == V::Help) {
    if (!rest.empty()) return wrong("too many arguments");
    return {};
  }
  if (auto st = takeBundleId(cmd, rest); !st) return st;
  switch (cmd.verb) {
    case V::Read:
    case V::Delete:
      // One word means the whole domain and leaves key unset; two words name a key.
      if (rest.size() > 2) return wrong("too many arguments");
      if (rest.size() == 2) cmd.key = rest[1];
      break;
    case V::ReadType:
      if (rest.size() != 2) return wrong(rest.size() < 2 ? "read-type needs a key" : "too many arguments");
      cmd.key = rest[1];
      break;
    case V::Export:
    case V::Import:
      if (rest.size() != 2) return wrong(rest.size() < 2 ? "missing file (or - for the standard stream)"
                                                         : "too many arguments");
      // A lone "-" passes and stands for the standard stream.
      if (rest[1].empty()) return wrong("the file name must not be empty");
      cmd.file = rest[1];
      break;
    case V::Write: {
      if (rest.size() < 3) return wrong("write needs a key and a value");
      cmd.key = rest[1];
      // For "write com.a k -int 5" rest is {com.a, k, -int, 5}, so the words passed on are {-int,
      // 5}.
      auto value = parseWriteValue(std::vector<std::string>(rest.begin() + 2, rest.end()));
      if (!value) return value.error();
      cmd.value = std::move(*value);
      break;
    }
    default:
      break;
  }
  // One check for every verb that sets a key. It comes after the switch, so a write with both an
  // empty key and a bad value reports the value.
  if (cmd.key && cmd.key->empty()) return wrong("the key must not be empty");
  return {};
}

}  // namespace

fdn::Result<Command> parseCommandLine(const std::vector<std::string>& args) {
  Command cmd;
  std::size_t i = 0;
  // Options count only before the verb: the first word without a leading dash ends the loop, and
  // later dashes are left to the verb's own parsing.
  for (; i < args.size() && args[i].starts_with("-"); ++i) {
    if (args[i] == "-h" || args[i] == "--help") {
      // Returns at once, so help is given even when the words after it would not parse.
      cmd.verb = Command::Verb::Help;
      return cmd;
    }
    if (args[i] == "--version") {
      cmd.verb = Command::Verb::Version;
      return cmd;
    }
    if (args[i] != "--device-root") {
      for (const char* u : kUnsupported)
        if (args[i] == u) return wrong(args[i] + " is not supported by this defaults");
      return wrong("unknown option " + args[i]);
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) return wrong("--device-root needs a folder");
    // Steps over the folder, and the loop's own step then passes it. With {--device-root, /d,
    // read, com.a} i goes 0, 1, 2 and stops at "read". A repeated option overrides the earlier
    // one.
    cmd.deviceRoot = args[++i];
  }
  if (i >= args.size()) return wrong("missing command");
  fdn::Result<Command::Verb> verb = verbOf(args[i++]);
  if (!verb) return verb.error();
  cmd.verb = *verb;
  if (auto st = parseRest(cmd, std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end()));
      !st)
    return st.error();
  return cmd;
}

}  // namespace defaults
