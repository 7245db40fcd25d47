/*
 * Keeps a dictionary of settings in memory and mirrors it to a property-list file. Changes pass
 * through set(), which alters the dictionary and writes all of it out under the object's lock;
 * reads pass through value() and do not touch the file. The object forms convert with
 * objectFromPlist() and plistFromObject(). One shared object serves the standard defaults and is
 * replaced when its host path changes. Where both locks are needed, the shared one is taken before
 * the object's own.
 */
#include "foundation/NSUserDefaults.h"

#include <sys/stat.h>

#include <cstdio>

#include "foundation/NSBundle.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/PlistObjects.h"
#include "foundation/Process.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Files.h"
#include "foundation/core/Plist.h"

RT_DEFINE_CLASS(NSUserDefaults) {
  b.method<&NSUserDefaults::objectForKey>("objectForKey:");
  b.method<&NSUserDefaults::boolForKey>("boolForKey:");
  b.method<&NSUserDefaults::integerForKey>("integerForKey:");
  b.method<&NSUserDefaults::stringForKey>("stringForKey:");
  b.method<&NSUserDefaults::setObjectForKey>("setObject:forKey:");
  b.method<&NSUserDefaults::setBoolForKey>("setBool:forKey:");
  b.method<&NSUserDefaults::removeObjectForKey>("removeObjectForKey:");
  b.method<&NSUserDefaults::synchronize>("synchronize");
}

namespace {

void reportDefaultsProblem(const std::string& message) {
  std::fprintf(stderr, "NSUserDefaults: %s\n", message.c_str());
}

// lstat() does not follow links, so a dangling link counts as an existing entry and is treated as
// unreadable rather than missing.
bool entryExists(const std::string& hostPath) {
  struct stat st {};
  return ::lstat(hostPath.c_str(), &st) == 0;
}

bool startsWithNonZeroDigit(const std::string& s) { return !s.empty() && s[0] >= '1' && s[0] <= '9'; }

struct SharedDefaults {
  std::mutex lock;
  Ref<NSUserDefaults> defaults;
  std::string hostPath;
};

SharedDefaults& shared() {
  // Allocated once and never freed, so the lock and the object stay usable while other statics are
  // destroyed at exit.
  static SharedDefaults* s = new SharedDefaults;
  return *s;
}

std::string standardPath() {
  std::string id = NSBundle::mainBundle()->identifier();
  // The identifier becomes the file's name, so one that is not valid is replaced by the process
  // name.
  if (!fdn::device::isValidBundleId(id)) id = fdn::processName();
  return fdn::device::preferencesFile(id);
}

}  // namespace

NSUserDefaults::NSUserDefaults(std::string devicePath) : path_(fdn::normalizeDevicePath(devicePath)) {
  std::lock_guard<std::mutex> hold(lock_);
  loadLocked();
}

Ref<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
  std::string path = standardPath();
  std::string host = fdn::toHost(path);
  auto& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  // Compares host paths rather than device paths: the same device path leads to another file once
  // the device root changes.
  if (!s.defaults || s.hostPath != host) {
    s.defaults = make<NSUserDefaults>(path);
    s.hostPath = host;
  }
  return s.defaults;
}

void NSUserDefaults::resetStandardUserDefaults() {
  auto& s = shared();
  std::lock_guard<std::mutex> hold(s.lock);
  // Gives a failed write one more try before the shared reference is dropped. Callers that still
  // hold the old object can go on using it.
  if (s.defaults) s.defaults->synchronize();
  s.defaults = nullptr;
}

// The caller must hold lock_. The dictionary is emptied first, so a missing or unreadable file
// leaves no old values behind.
void NSUserDefaults::loadLocked() {
  std::string host = fdn::toHost(path_);
  values_ = fdn::Dictionary{};
  damaged_ = false;
  if (!entryExists(host)) return;
  // A file that cannot be read (not a regular file, no permission) is kept
  // like a damaged one: a later write sets it aside instead of replacing it.
  auto bytes = fdn::readWholeFile(host);
  auto read = bytes ? fdn::parsePlistDictionary(*bytes, path_) : fdn::Result<fdn::Dictionary>(bytes.error());
  if (read) {
    values_ = std::move(*read);
    return;
  }
  damaged_ = true;
  // reported_ is not cleared by later loads, so each object reports a file it cannot read once,
  // however often it is synchronized.
  if (!reported_) reportDefaultsProblem(read.error().message + "; reading it as empty and leaving it as it is");
  reported_ = true;
}

// The caller must hold lock_. It writes the whole dictionary, so one success also covers changes
// whose own write failed earlier.
fdn::Status NSUserDefaults::persistLocked() {
  std::string host = fdn::toHost(path_);
  std::string folder = host.substr(0, host.find_last_of('/'));
  if (auto made = fdn::makeDirectories(folder); !made) return made;
  if (damaged_) {
    std::string kept = host + ".damaged";
    // When the rename fails, damaged_ stays set and nothing is written, so the unreadable file
    // survives and the next write tries again.
    if (std::rename(host.c_str(), kept.c_str()) != 0)
      return fdn::makeError("cannot set the damaged file " + path_ + " aside");
    reportDefaultsProblem("kept the damaged file " + path_ + " as " + path_ + ".damaged");
    damaged_ = false;
  }
  return fdn::writePlistFile(host, values_, fdn::PlistFormat::Binary);
}

fdn::Value NSUserDefaults::value(std::string_view key) const {
  std::lock_guard<std::mutex> hold(lock_);
  const fdn::Value* v = values_.find(key);
  // Returned by value, since a pointer into values_ could go stale as soon as the lock is
  // released.
  return v ? *v : fdn::Value{};
}

fdn::Status NSUserDefaults::set(std::string key, fdn::Value value) {
  std::lock_guard<std::mutex> hold(lock_);
  if (value.isNull()) {
    // Removing an absent key succeeds without a write, so it does not create a file.
    if (!values_.erase(key)) return {};
  } else {
    values_.set(std::move(key), std::move(value));
  }
  fdn::Status written = persistLocked();
  // The change stays in memory even when the write fails; pending_ makes synchronize() write again
  // instead of reloading over it.
  pending_ = !written.ok();
  if (!written) reportDefaultsProblem(written.error().message);
  return written;
}

Ref<NSObject> NSUserDefaults::objectForKey(NSString* key) const {
  if (!key) return nullptr;
  return fdn::objectFromPlist(value(key->str()));
}

// Stricter with strings than NSString::boolValue: "Y" and "01" read NO here, "10" reads YES.
bool NSUserDefaults::boolForKey(NSString* key) const {
  if (!key) return false;
  fdn::Value v = value(key->str());
  if (const bool* b = v.asBool()) return *b;
  if (const std::int64_t* i = v.asInteger()) return *i != 0;
  if (const double* d = v.asReal()) return *d != 0.0;
  if (const std::string* s = v.asString())
    return *s == "YES" || *s == "yes" || *s == "true" || startsWithNonZeroDigit(*s);
  return false;
}

// Strings are read by NSString::longLongValue, so "12abc" gives 12 and "abc" gives 0.
long NSUserDefaults::integerForKey(NSString* key) const {
  auto object = objectForKey(key);
  if (auto* n = kindCast<NSNumber>(object.get())) return static_cast<long>(n->longLongValue());
  if (auto* s = kindCast<NSString>(object.get())) return static_cast<long>(s->longLongValue());
  return 0;
}

Ref<NSString> NSUserDefaults::stringForKey(NSString* key) const {
  auto object = objectForKey(key);
  if (auto* s = kindCast<NSString>(object.get())) return Ref<NSString>(s);
  if (auto* n = kindCast<NSNumber>(object.get())) return n->stringValue();
  return nullptr;
}

void NSUserDefaults::setObjectForKey(id value, NSString* key) {
  if (!key) return;
  if (!value) {
    (void)set(key->str(), fdn::Value{});
    return;
  }
  // A value that cannot be converted is reported and dropped, and the key keeps what it had.
  auto converted = fdn::plistFromObject(value);
  if (!converted) {
    reportDefaultsProblem("cannot store a value for key '" + key->str() + "': " + converted.error().message);
    return;
  }
  (void)set(key->str(), std::move(*converted));
}

void NSUserDefaults::setBoolForKey(bool value, NSString* key) {
  if (key) (void)set(key->str(), fdn::Value(value));
}

void NSUserDefaults::removeObjectForKey(NSString* key) {
  if (key) (void)set(key->str(), fdn::Value{});
}

bool NSUserDefaults::synchronize() {
  std::lock_guard<std::mutex> hold(lock_);
  // Unwritten changes take precedence: they are written and the file is not read in that call.
  // Only with nothing pending does the file replace the dictionary.
  if (pending_) {
    fdn::Status written = persistLocked();
    pending_ = !written.ok();
    if (!written) reportDefaultsProblem(written.error().message);
    return written.ok();
  }
  loadLocked();
  return true;
}
