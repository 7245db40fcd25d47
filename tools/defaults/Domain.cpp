#include "Domain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/core/DevicePath.h"
#include "foundation/core/Files.h"
#include "foundation/core/Plist.h"
#include "foundation/core/PlistText.h"

namespace defaults {
namespace {

struct Domain {
  std::string bundleId;
  std::string hostPath;
};

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

fdn::Result<fdn::Dictionary> load(const Domain& d) { return fdn::readDictionaryFile(d.hostPath); }

fdn::Error noDomain(const Domain& d) {
  return fdn::makeError("no preferences for " + d.bundleId + " (" + d.hostPath + " does not exist)");
}

fdn::Error noKey(const Domain& d, const std::string& key) {
  return fdn::makeError("the preferences of " + d.bundleId + " have no key '" + key + "'");
}

fdn::Result<std::string> read(const Domain& d, const std::optional<std::string>& key) {
  if (!exists(d.hostPath)) return noDomain(d);
  fdn::Result<fdn::Dictionary> prefs = load(d);
  if (!prefs) return prefs.error();
  if (!key) return fdn::describeValue(fdn::Value(*prefs)) + "\n";
  const fdn::Value* v = prefs->find(*key);
  if (!v) return noKey(d, *key);
  if (const std::string* s = v->asString()) return *s + "\n";
  return fdn::describeValue(*v) + "\n";
}

fdn::Result<std::string> write(const Domain& d, const std::string& key, const fdn::Value& value) {
  fdn::Dictionary prefs;
  if (exists(d.hostPath)) {
    fdn::Result<fdn::Dictionary> loaded = load(d);
    if (!loaded) return loaded.error();
    prefs = std::move(*loaded);
  } else if (fdn::Status st = fdn::makeDirectories(fdn::toHost(fdn::device::preferencesDir())); !st) {
    return st.error();
  }
  prefs.set(key, value);
  if (fdn::Status st = fdn::writePlistFile(d.hostPath, fdn::Value(std::move(prefs))); !st) return st.error();
  return std::string();
}

fdn::Result<std::string> remove(const Domain& d, const std::optional<std::string>& key) {
  if (!exists(d.hostPath)) return noDomain(d);
  fdn::Result<fdn::Dictionary> prefs = load(d);
  if (!prefs) return prefs.error();
  if (!key) {
    if (std::remove(d.hostPath.c_str()) != 0)
      return fdn::makeError("cannot delete '" + d.hostPath + "': " + std::strerror(errno));
    return std::string();
  }
  if (!prefs->erase(*key)) return noKey(d, *key);
  if (fdn::Status st = fdn::writePlistFile(d.hostPath, fdn::Value(std::move(*prefs))); !st) return st.error();
  return std::string();
}

}  // namespace

fdn::Result<std::string> runCommand(const Command& command) {
  Domain d{command.bundleId, fdn::toHost(fdn::device::preferencesFile(command.bundleId))};
  switch (command.verb) {
    case Command::Verb::Read: return read(d, command.key);
    case Command::Verb::Write: return write(d, *command.key, command.value);
    case Command::Verb::Delete: return remove(d, command.key);
  }
  return fdn::makeError("unknown command");
}

}  // namespace defaults
