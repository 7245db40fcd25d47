/*
 * Answers settings look-ups from one process-wide state guarded by a single mutex. A look-up tries
 * the overrides first, then the property list, which is loaded on first need and reloaded when its
 * host path changes. The typed getters sit on top and turn a missing or unusable value into a
 * default. Functions ending in Locked expect the caller to hold the mutex, while get() takes it
 * itself.
 */
#include "foundation/DeviceSettings.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "foundation/core/DevicePath.h"
#include "foundation/core/Plist.h"

namespace fdn {
namespace {

struct SettingsState {
  std::mutex lock;
  Dictionary overrides;
  std::optional<std::string> fileHostPath;  ///< Where `file` was read from; nullopt: not read.
  Dictionary file;
  std::map<std::string, TimeZone> zones;  ///< Zones by name, loaded once each.
  std::set<std::string> reported;         ///< Messages already printed.
};

// Never destroyed: log lines written while the process exits still read it.
SettingsState& state() {
  static SettingsState* s = new SettingsState;
  return *s;
}

void reportOnce(SettingsState& s, const std::string& message) {
  if (!s.reported.insert(message).second) return;
  std::fprintf(stderr, "DeviceSettings: %s\n", message.c_str());
}

const Dictionary& fileLocked(SettingsState& s) {
  std::string host = toHost(DeviceSettings::kFile);
  // The path is remembered before the read, so a missing or damaged file is not tried again on
  // every look-up; only reset() or a different host path leads to another read.
  if (s.fileHostPath == host) return s.file;
  s.fileHostPath = host;
  s.file = Dictionary{};
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return s.file;  // no file: every default
  auto read = readDictionaryFile(host);
  if (read)
    s.file = std::move(*read);
  else
    reportOnce(s, read.error().message + "; using the default settings");
  return s.file;
}

// An override wins whatever its type: one of the wrong type hides a good value in the file, and
// the getter then falls back to its default.
Value getLocked(SettingsState& s, std::string_view key) {
  if (const Value* v = s.overrides.find(key)) return *v;
  if (const Value* v = fileLocked(s).find(key)) return *v;
  return Value{};
}

// Must be called without the lock, since get() takes it and the mutex is not recursive. A stored 4
// is returned as 4, while 5, -1 or a string gives the fallback.
int authorizationValue(std::string_view key, int fallback) {
  Value v = DeviceSettings::get(key);
  const std::int64_t* n = v.asInteger();
  return n && *n >= 0 && *n <= 4 ? static_cast<int>(*n) : fallback;
}

const TimeZone& hostZone() {
  static const TimeZone zone = TimeZone::system();
  return zone;
}

}  // namespace

Value DeviceSettings::get(std::string_view key) {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return getLocked(s, key);
}

void DeviceSettings::set(std::string key, Value value) {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  if (value.isNull())
    s.overrides.erase(key);
  else
    s.overrides.set(std::move(key), std::move(value));
}

void DeviceSettings::reset() {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  // Loaded zones stay cached, as they depend on their name alone. Clearing the reported messages
  // lets the same problem be printed again after a reset.
  s.overrides = Dictionary{};
  s.fileHostPath.reset();
  s.file = Dictionary{};
  s.reported.clear();
}

std::vector<std::string> DeviceSettings::preferredLanguages() {
  Value v = get(kLanguages);
  std::vector<std::string> languages;
  if (const Array* list = v.asArray()) {
    for (const Value& item : *list) {
      const std::string* code = item.asString();
      if (!code || code->empty()) return {"en"};  // a damaged list counts as none
      languages.push_back(*code);
    }
  }
  if (languages.empty()) languages.push_back("en");
  return languages;
}

std::string DeviceSettings::timeZoneName() { return timeZone().name(); }

TimeZone DeviceSettings::timeZone() {
  auto& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  // Uses getLocked because the lock is already held here and must also cover the zone cache and
  // the reported messages.
  Value v = getLocked(s, kTimeZone);
  const std::string* name = v.asString();
  if (!name || name->empty()) return hostZone();
  if (auto found = s.zones.find(*name); found != s.zones.end()) return found->second;
  auto zone = TimeZone::named(*name);
  if (!zone) {
    reportOnce(s, zone.error().message + "; using the host's time zone");
    return hostZone();
  }
  s.zones.emplace(*name, *zone);
  return *zone;
}

std::string DeviceSettings::interfaceIdiom() {
  Value v = get(kInterfaceIdiom);
  const std::string* idiom = v.asString();
  return idiom && *idiom == "pad" ? "pad" : "phone";
}

int DeviceSettings::photoAuthorizationStatus() {
  return authorizationValue(kPhotoAuthorizationStatus, 0);
}

int DeviceSettings::photoAuthorizationAnswer() {
  return authorizationValue(kPhotoAuthorizationAnswer, 3);
}

}  // namespace fdn
