/*
 * Finds resource folders, reads their Info.plist and strings tables on demand, and picks the file
 * or text that suits the device's languages. A process-wide registry with its own mutex hands out
 * shared bundles by host path and holds the main bundle separately. Each bundle caches what it has
 * parsed behind lock_, and the helpers ending in Locked expect their caller to hold it. File and
 * text lookups both walk the folder list from localizationOrder. Paths stay device paths until a
 * file call needs fdn::toHost.
 */
#include "foundation/NSBundle.h"

#include <sys/stat.h>

#include <cstdio>

#include "foundation/DeviceSettings.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "foundation/PlistObjects.h"
#include "foundation/Process.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Files.h"
#include "foundation/core/Plist.h"

RT_DEFINE_CLASS(NSBundle) {
  b.method<&NSBundle::bundlePath>("bundlePath");
  b.method<&NSBundle::bundleIdentifier>("bundleIdentifier");
  b.method<&NSBundle::infoDictionary>("infoDictionary");
  b.method<&NSBundle::objectForInfoDictionaryKey>("objectForInfoDictionaryKey:");
  b.method<&NSBundle::developmentRegion>("developmentRegion");
  b.method<&NSBundle::pathForResource>("pathForResource:ofType:");
  b.method<&NSBundle::localizedStringForKey>("localizedStringForKey:value:table:");
}

namespace {

constexpr const char* kDefaultTable = "Localizable";

// lock guards all the other fields. mainHostPath records the folder main was built for, so that
// mainBundle can tell when it is out of date.
struct BundleRegistry {
  std::mutex lock;
  std::map<std::string, Ref<NSBundle>> byHostPath;
  std::string mainAppName;
  std::string mainBundleId;
  Ref<NSBundle> main;
  std::string mainHostPath;
};

BundleRegistry& registry() {
  static BundleRegistry* r = new BundleRegistry;  // bundles live as long as the process
  return *r;
}

bool isFolder(const std::string& hostPath) {
  struct stat st {};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& hostPath) {
  struct stat st {};
  return ::stat(hostPath.c_str(), &st) == 0;
}

void report(const std::string& message) { std::fprintf(stderr, "NSBundle: %s\n", message.c_str()); }

// "de-CH" -> {"de-CH", "de_CH", "de"}; "zh-Hans-CN" -> {..., "zh-Hans", "zh_Hans", "zh"}.
std::vector<std::string> languageFolders(const std::string& language) {
  std::vector<std::string> names;
  std::string code = language;
  // Dashes become the one separator to cut at, so "pt_BR" and "pt-BR" give the same list.
  for (char& c : code)
    if (c == '_') c = '-';
  while (!code.empty()) {
    names.push_back(code);
    std::string underscored = code;
    for (char& c : underscored)
      if (c == '-') c = '_';
    if (underscored != code) names.push_back(underscored);
    size_t cut = code.find_last_of('-');
    if (cut == std::string::npos) break;
    code.resize(cut);
  }
  return names;
}

}  // namespace

NSBundle::NSBundle(std::string devicePath, std::string identifierOverride)
    : path_(fdn::normalizeDevicePath(devicePath)), identifierOverride_(std::move(identifierOverride)) {}

Ref<NSBundle> NSBundle::bundleWithPath(NSString* devicePath) {
  if (!devicePath || devicePath->str().empty()) return nullptr;
  std::string path = fdn::normalizeDevicePath(devicePath->str());
  std::string host = fdn::toHost(path);
  // Checked on each call before the cache is asked, so a bundle whose folder has gone gives nil
  // even if it was handed out earlier.
  if (!isFolder(host)) return nullptr;
  auto& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto& slot = r.byHostPath[host];
  if (!slot) slot = make<NSBundle>(path);
  return slot;
}

void NSBundle::configureMainBundle(const std::string& appName, const std::string& bundleId) {
  auto& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!appName.empty()) r.mainAppName = appName;
  if (!bundleId.empty()) r.mainBundleId = bundleId;
  // Dropping the cached object makes the next mainBundle() build one with the new settings. The
  // host path compared there would not reveal a change of identifier alone.
  r.main = nullptr;
}

Ref<NSBundle> NSBundle::mainBundle() {
  auto& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  std::string name = r.mainAppName.empty() ? fdn::processName() : r.mainAppName;
  std::string path = fdn::device::appBundleDir(name);
  std::string host = fdn::toHost(path);
  // Name and path are worked out anew on each call, so a changed app name or app folder replaces
  // the cached bundle. Callers holding the old one keep it alive through their own reference.
  if (!r.main || r.mainHostPath != host) {
    r.main = make<NSBundle>(path, r.mainBundleId);
    r.mainHostPath = host;
  }
  return r.main;
}

Ref<NSString> NSBundle::bundlePath() const { return ns(path_); }

// The override is set only at construction and so is read without the lock. The plist's value is
// copied out while lock_ is held, because id points into the cached dictionary.
std::string NSBundle::identifier() const {
  if (!identifierOverride_.empty()) return identifierOverride_;
  std::lock_guard<std::mutex> hold(lock_);
  const fdn::Value* id = infoLocked().find("CFBundleIdentifier");
  return id && id->asString() ? *id->asString() : std::string();
}

Ref<NSString> NSBundle::bundleIdentifier() const {
  std::string id = identifier();
  return id.empty() ? nullptr : ns(id);
}

Ref<NSDictionary> NSBundle::infoDictionary() const {
  fdn::Dictionary info;
  {
    std::lock_guard<std::mutex> hold(lock_);
    info = infoLocked();
  }
  // Set on the local copy, so the cached plist keeps the file's own identifier. The conversion to
  // objects also runs on the copy, after lock_ is released.
  if (!identifierOverride_.empty()) info.set("CFBundleIdentifier", identifierOverride_);
  return refCast<NSDictionary>(fdn::objectFromPlist(info));
}

Ref<NSObject> NSBundle::objectForInfoDictionaryKey(NSString* key) const {
  if (!key) return nullptr;
  return infoDictionary()->objectForKey(key);
}

Ref<NSString> NSBundle::developmentRegion() const {
  std::lock_guard<std::mutex> hold(lock_);
  const fdn::Value* region = infoLocked().find("CFBundleDevelopmentRegion");
  return ns(region && region->asString() && !region->asString()->empty() ? *region->asString() : "en");
}

// A repeated folder keeps its first place: preferred languages "de-CH" and "de" with region "en"
// give de-CH.lproj, de_CH.lproj, de.lproj, en.lproj, Base.lproj and last "". Takes lock_ through
// developmentRegion, so it must not be called with lock_ held.
std::vector<std::string> NSBundle::localizationOrder() const {
  std::vector<std::string> languages = fdn::DeviceSettings::preferredLanguages();
  languages.push_back(textOf(developmentRegion().get()));
  languages.push_back("Base");
  std::vector<std::string> folders;
  auto add = [&folders](std::string folder) {
    for (const auto& f : folders)
      if (f == folder) return;
    folders.push_back(std::move(folder));
  };
  for (const std::string& language : languages)
    for (const std::string& name : languageFolders(language)) add(name + ".lproj");
  add("");
  return folders;
}

Ref<NSString> NSBundle::pathForResource(NSString* name, NSString* type) const {
  if (!name || name->str().empty()) return nullptr;
  std::string file = name->str();
  if (type && !type->str().empty()) file += "." + type->str();
  std::vector<std::string> folders = localizationOrder();
  folders.insert(folders.begin(), "");  // the top folder first
  for (const std::string& folder : folders) {
    std::string path = path_ + (folder.empty() ? "" : "/" + folder) + "/" + file;
    // A folder passes this test as well as a file, so a nested bundle can be found: "Vantor" with
    // type "bundle" looks for Vantor.bundle.
    if (exists(fdn::toHost(path))) return ns(path);
  }
  return nullptr;
}

std::optional<std::string> NSBundle::findText(std::string_view key, std::string_view table) const {
  std::string tableName = table.empty() ? kDefaultTable : std::string(table);
  // Fetched before lock_ is taken: std::mutex is not recursive, and developmentRegion locks it
  // too.
  std::vector<std::string> folders = localizationOrder();
  std::lock_guard<std::mutex> hold(lock_);
  // Tables are loaded only as far as the search gets. A key present with an empty text counts as
  // found and ends the search; the text is copied because the pointer leads into the cache.
  for (const std::string& folder : folders)
    if (const std::string* text = tableLocked(folder, tableName).find(key)) return *text;
  return std::nullopt;
}

std::string NSBundle::localizedString(std::string_view key, std::string_view table) const {
  return findText(key, table).value_or(std::string(key));
}

Ref<NSString> NSBundle::localizedStringForKey(NSString* key, NSString* value, NSString* table) const {
  const std::string& fallback = textOf(value);
  if (!key) return ns(fallback);
  if (auto text = findText(key->str(), textOf(table))) return ns(*text);
  return ns(fallback.empty() ? key->str() : fallback);
}

const fdn::Dictionary& NSBundle::infoLocked() const {
  if (info_) return *info_;
  // The empty dictionary is stored before the file is read, so a missing or damaged Info.plist is
  // neither read nor reported again. A missing one is not reported at all.
  info_.emplace();
  std::string path = path_ + "/Info.plist";
  std::string host = fdn::toHost(path);
  if (!exists(host)) return *info_;
  auto bytes = fdn::readWholeFile(host);
  if (!bytes) {
    report(bytes.error().message);
    return *info_;
  }
  auto info = fdn::parsePlistDictionary(*bytes, path);
  if (info)
    *info_ = std::move(*info);
  else
    report(info.error().message);
  return *info_;
}

const fdn::StringsTable& NSBundle::tableLocked(const std::string& folder, const std::string& table) const {
  std::string path = path_ + (folder.empty() ? "" : "/" + folder) + "/" + table + ".strings";
  // Keyed by the table's full device path. The table sits behind a unique_ptr in a std::map, so a
  // returned reference stays good when other tables are added.
  auto& slot = tables_[path];
  if (slot) return *slot;
  slot = std::make_unique<fdn::StringsTable>();
  std::string host = fdn::toHost(path);
  if (!exists(host)) return *slot;
  auto bytes = fdn::readWholeFile(host);
  if (!bytes) {
    report(bytes.error().message);
    return *slot;
  }
  auto parsed = fdn::parseStringsTable(*bytes, path);
  if (parsed)
    *slot = std::move(*parsed);
  else
    report(parsed.error().message);
  return *slot;
}
