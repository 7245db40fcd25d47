// NSBundle: a folder of resources on the device, with its Info.plist and its
// localisations (<lang>.lproj folders holding strings tables).
//
//   auto bundle = NSBundle::bundleWithPath(ns("/var/jb/Library/Application Support/Vantor.bundle"));
//   Ref<NSString> title = bundle->localizedStringForKey(ns("VIDEO"), nullptr, nullptr);
//   Ref<NSString> path = NSBundle::mainBundle()->pathForResource(ns("Vantor"), ns("bundle"));
//
// What counts as a bundle: any existing folder (symbolic links followed). A
// regular file, a missing path or nil gives no bundle. One path gives one
// bundle object for the life of the process; its Info.plist and strings tables
// are read on first use and kept (bundles do not change while an app runs).
//
// The main bundle is the app bundle fdn::device::appBundleDir(<appName>), set
// up at start (configureMainBundle, or fdn::startProcess); its identifier is the
// one configured there, else its Info.plist's CFBundleIdentifier.
//
// Localisations are consulted in this order: each of the device's preferred
// languages (fdn::DeviceSettings; a regional code such as "de-CH" tries
// "de-CH", "de_CH", then "de"), the bundle's development region
// (CFBundleDevelopmentRegion, "en" when its Info.plist names none), "Base",
// then the bundle's top folder. A text lookup takes the first table in that
// order that has the key; a resource lookup looks in the top folder first,
// then in the localisations. A strings table or Info.plist that cannot be read
// is reported once on stderr (file and line) and counts as empty, so lookups
// fall through to the next table and finally give the key.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/PlistValue.h"
#include "foundation/core/StringsTable.h"
#include "runtime/ClassDef.h"

class NSDictionary;
class NSString;

class NSBundle : public NSObject {
  RT_DECLARE_CLASS(NSBundle, NSObject)
 public:
  /// A bundle at a device path; bundleWithPath() is the checked way to get one.
  explicit NSBundle(std::string devicePath, std::string identifierOverride = {});

  static Ref<NSBundle> mainBundle();
  static Ref<NSBundle> bundleWithPath(NSString* devicePath);
  /// Names the main bundle: the app <appName>.app and its identifier. An empty
  /// argument keeps what was set before (at first: the process name as the
  /// app name, and no identifier of its own).
  static void configureMainBundle(const std::string& appName, const std::string& bundleId);

  Ref<NSString> bundlePath() const;
  Ref<NSString> bundleIdentifier() const;  // nil when it has none
  Ref<NSDictionary> infoDictionary() const;
  Ref<NSObject> objectForInfoDictionaryKey(NSString* key) const;
  Ref<NSString> developmentRegion() const;
  /// The device path of <name>.<type> (or <name> when type is nil or empty), or nil.
  Ref<NSString> pathForResource(NSString* name, NSString* type) const;
  /// The text for key in table (nil or empty: "Localizable"); when no table has
  /// it, value if it is not empty, else the key. A nil key gives value or "".
  Ref<NSString> localizedStringForKey(NSString* key, NSString* value, NSString* table) const;

  /// C++ forms of the above.
  const std::string& path() const { return path_; }
  std::string identifier() const;
  std::string localizedString(std::string_view key, std::string_view table = "Localizable") const;
  /// Localisation folder names in lookup order ("de-CH.lproj", ..., "" for the top folder).
  std::vector<std::string> localizationOrder() const;

 private:
  std::optional<std::string> findText(std::string_view key, std::string_view table) const;
  const fdn::Dictionary& infoLocked() const;
  const fdn::StringsTable& tableLocked(const std::string& folder, const std::string& table) const;

  std::string path_;                ///< Device path, normalised.
  std::string identifierOverride_;  ///< The main bundle's configured id.
  mutable std::mutex lock_;
  mutable std::optional<fdn::Dictionary> info_;
  /// Parsed tables by "<folder>/<table>"; a missing or damaged table is empty.
  mutable std::map<std::string, std::unique_ptr<fdn::StringsTable>> tables_;
};
