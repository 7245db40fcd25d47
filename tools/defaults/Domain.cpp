/*
 * Carries out a parsed Command on the property list of one bundle id. runCommand works out the
 * host path once, packs it with the id into a Domain and picks the function for the verb. Each
 * change builds the complete new dictionary in memory and then writes the whole file, so an error
 * while reading or merging comes before anything is written. Text for the user is returned, not
 * printed. Only write and import may start without an existing file; the other verbs on a single
 * domain report it as missing.
 */
#include "Domain.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "foundation/core/DevicePath.h"
#include "foundation/core/Files.h"
#include "foundation/core/Plist.h"
#include "foundation/core/PlistText.h"

namespace defaults {
namespace {

constexpr const char* kPlistSuffix = ".plist";

struct Domain {
  std::string bundleId;
  std::string hostPath;
};

// The error_code overload does not throw on a file system error; a path that cannot be examined
// counts as absent.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

fdn::Result<fdn::Dictionary> load(const Domain& d) { return fdn::readDictionaryFile(d.hostPath); }

// The domain's dictionary, or an empty one when it has no file yet.
fdn::Result<fdn::Dictionary> loadOrEmpty(const Domain& d) {
  if (!exists(d.hostPath)) return fdn::Dictionary{};
  return load(d);
}

// Creates the preferences folder first, since a domain written for the first time may have none.
// The dictionary is taken by value so that callers can move theirs in.
fdn::Status store(const Domain& d, fdn::Dictionary prefs) {
  if (fdn::Status st = fdn::makeDirectories(fdn::toHost(fdn::device::preferencesDir())); !st) return st;
  return fdn::writePlistFile(d.hostPath, fdn::Value(std::move(prefs)));
}

fdn::Error noDomain(const Domain& d) {
  return fdn::makeError("no preferences for " + d.bundleId + " (" + d.hostPath + " does not exist)");
}

fdn::Error noKey(const Domain& d, const std::string& key) {
  return fdn::makeError("the preferences of " + d.bundleId + " have no key '" + key + "'");
}

// Tells three failures apart: no file, a file that cannot be loaded, and a missing key. The value
// is returned by copy because the pointer from find leads into the local dictionary, which ends
// with this call.
fdn::Result<fdn::Value> readKey(const Domain& d, const std::string& key) {
  if (!exists(d.hostPath)) return noDomain(d);
  fdn::Result<fdn::Dictionary> prefs = load(d);
  if (!prefs) return prefs.error();
  const fdn::Value* v = prefs->find(key);
  if (!v) return noKey(d, key);
  return *v;
}

fdn::Result<std::string> read(const Domain& d, const std::optional<std::string>& key) {
  if (!key) {
    if (!exists(d.hostPath)) return noDomain(d);
    fdn::Result<fdn::Dictionary> prefs = load(d);
    if (!prefs) return prefs.error();
    return fdn::describeValue(fdn::Value(*prefs)) + "\n";
  }
  fdn::Result<fdn::Value> v = readKey(d, *key);
  if (!v) return v.error();
  // A string under a key is printed as its bare text, without passing through describeValue; other
  // types and whole domains do pass through it.
  if (const std::string* s = v->asString()) return *s + "\n";
  return fdn::describeValue(*v) + "\n";
}

fdn::Result<std::string> readType(const Domain& d, const std::string& key) {
  fdn::Result<fdn::Value> v = readKey(d, key);
  if (!v) return v.error();
  // Real is reported as "float", matching the -float flag of write; the other types keep the name
  // typeName gives.
  const char* name = v->type() == fdn::Value::Type::Real ? "float" : fdn::typeName(v->type());
  return std::string("Type is ") + name + "\n";
}

// -array-add and -dict-add extend what the key holds; anything else replaces it.
fdn::Result<fdn::Value> merged(const Domain& d, const fdn::Dictionary& prefs, const std::string& key,
                               const WriteValue& w) {
  const fdn::Value* old = prefs.find(key);
  // An add to an absent key needs no merging: the operand is already an array or a dictionary and
  // becomes the new value.
  if (w.mode == WriteMode::Set || !old) return w.value;
  if (w.mode == WriteMode::ArrayAdd) {
    const fdn::Array* list = old->asArray();
    if (!list)
      return fdn::makeError("-array-add: '" + key + "' of " + d.bundleId + " is " + fdn::typeName(old->type()) +
                            ", not an array");
    fdn::Array joined = *list;
    // The dereference relies on parseWriteValue, which pairs ArrayAdd with an array value. An old
    // [a] and new items b and c give [a, b, c].
    for (const fdn::Value& item : *w.value.asArray()) joined.push_back(item);
    return fdn::Value(std::move(joined));
  }
  const fdn::Dictionary* dict = old->asDictionary();
  if (!dict)
    return fdn::makeError("-dict-add: '" + key + "' of " + d.bundleId + " is " + fdn::typeName(old->type()) +
                          ", not a dictionary");
  fdn::Dictionary joined = *dict;
  // DictAdd comes with a dictionary value in the same way. Keys the new entries do not name stay
  // as they were.
  for (const auto& [k, v] : *w.value.asDictionary()) joined.set(k, v);
  return fdn::Value(std::move(joined));
}

fdn::Result<std::string> write(const Domain& d, const std::string& key, const WriteValue& w) {
  fdn::Result<fdn::Dictionary> prefs = loadOrEmpty(d);
  if (!prefs) return prefs.error();
  // A type mismatch in an add stops here, before store, so the file is not touched.
  fdn::Result<fdn::Value> value = merged(d, *prefs, key, w);
  if (!value) return value.error();
  prefs->set(key, std::move(*value));
  if (fdn::Status st = store(d, std::move(*prefs)); !st) return st.error();
  return std::string();
}

fdn::Result<std::string> remove(const Domain& d, const std::optional<std::string>& key) {
  if (!exists(d.hostPath)) return noDomain(d);
  // Loaded even when the whole domain is to go, so a file that does not load is reported instead
  // of deleted.
  fdn::Result<fdn::Dictionary> prefs = load(d);
  if (!prefs) return prefs.error();
  if (!key) {
    // The std:: is needed: unqualified, the name would find this function.
    if (std::remove(d.hostPath.c_str()) != 0)
      return fdn::makeError("cannot delete '" + d.hostPath + "': " + std::strerror(errno));
    return std::string();
  }
  if (!prefs->erase(*key)) return noKey(d, *key);
  // Written without store because the file, and so its folder, exists. Erasing the last key leaves
  // a file with an empty dictionary, which domains still lists.
  if (fdn::Status st = fdn::writePlistFile(d.hostPath, fdn::Value(std::move(*prefs))); !st) return st.error();
  return std::string();
}

// The bundle ids that have a preferences file, comma-separated as the platform prints them.
fdn::Result<std::string> domains() {
  const std::string folder = fdn::toHost(fdn::device::preferencesDir());
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code form a folder that cannot be opened yields no entries, so a device without
  // preferences prints just a newline.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    // Skips folders, other suffixes and hidden names, among them a file called just ".plist",
    // which would give an empty id.
    if (!entry.is_regular_file(ec) || !name.ends_with(kPlistSuffix) || name.starts_with(".")) continue;
    names.push_back(name.substr(0, name.size() - std::strlen(kPlistSuffix)));
  }
  // Directory iteration has no defined order; sorting makes the output repeatable.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out + "\n";
}

// Always XML, whichever target is used. For "-" the text is returned, and main prints it to
// standard output.
fdn::Result<std::string> exportDomain(const Domain& d, const std::string& file) {
  if (!exists(d.hostPath)) return noDomain(d);
  fdn::Result<fdn::Dictionary> prefs = load(d);
  if (!prefs) return prefs.error();
  if (file != "-") {
    if (fdn::Status st = fdn::writePlistFile(file, fdn::Value(*prefs), fdn::PlistFormat::Xml); !st) return st.error();
    return std::string();
  }
  fdn::Result<std::string> xml = fdn::serializePlist(fdn::Value(*prefs), fdn::PlistFormat::Xml);
  if (!xml) return xml.error();
  return *xml;
}

// Replaces the whole domain instead of merging. The input is read to its end and parsed before
// store runs, so bad input leaves the old preferences in place.
fdn::Result<std::string> importDomain(const Domain& d, const std::string& file) {
  fdn::Result<std::string> bytes = file == "-" ? fdn::Result<std::string>(std::string(
                                                     std::istreambuf_iterator<char>(std::cin), {}))
                                               : fdn::readWholeFile(file);
  if (!bytes) return bytes.error();
  fdn::Result<fdn::Dictionary> prefs =
      fdn::parsePlistDictionary(*bytes, file == "-" ? std::string_view("standard input") : std::string_view(file));
  if (!prefs) return prefs.error();
  if (fdn::Status st = store(d, std::move(*prefs)); !st) return st.error();
  return std::string();
}

}  // namespace

fdn::Result<std::string> runCommand(const Command& command) {
  // The domains command has no bundle id, so no path is worked out for it.
  Domain d{command.bundleId, command.bundleId.empty() ? "" : fdn::toHost(fdn::device::preferencesFile(command.bundleId))};
  using V = Command::Verb;
  switch (command.verb) {
    case V::Read: return read(d, command.key);
    // Dereferencing key is valid here and for write because parseRest sets it for both verbs or
    // fails.
    case V::ReadType: return readType(d, *command.key);
    case V::Write: return write(d, *command.key, command.value);
    case V::Delete: return remove(d, command.key);
    case V::Domains: return domains();
    case V::Export: return exportDomain(d, command.file);
    case V::Import: return importDomain(d, command.file);
    // main answers these two before calling, so they end in the error below.
    case V::Help:
    case V::Version: break;
  }
  return fdn::makeError("nothing to run");
}

}  // namespace defaults
