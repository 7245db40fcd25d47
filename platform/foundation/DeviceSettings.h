// Device-wide settings: what the device's own Settings would hold, shared by
// every process on the device (languages, time zone, the kind of device, the
// photo library's access state).
//
// The settings live in the property list /var/mobile/Library/Preferences/device.plist
// of the device (kFile, a device path), a dictionary read the first time a
// setting is asked for and kept until reset() or a change of device root. For
// tests, set() overrides a key in this process only; reset() drops every
// override and forgets the file, so the next read sees it afresh.
//
// Keys (a value that is absent, of the wrong type or out of range reads as the
// default):
//   "AppleLanguages"            array of language codes, most preferred first;  ["en"]
//   "TimeZone"                  IANA zone name ("Europe/Berlin");               the host's zone
//   "InterfaceIdiom"            "phone" or "pad";                               "phone"
//   "PhotoAuthorizationStatus"  0..4, the photo library's access right now;     0 (not asked)
//   "PhotoAuthorizationAnswer"  0..4, what the user answers when asked;         3 (full access)
// A file that is no property list, or an unknown zone name, is reported once on
// stderr and reads as the defaults.
//
//   fdn::DeviceSettings::set("AppleLanguages", fdn::Array{"de", "en"});
//   fdn::DeviceSettings::preferredLanguages();   // {"de", "en"}
//   fdn::DeviceSettings::reset();
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/PlistValue.h"
#include "foundation/core/TimeZone.h"

namespace fdn {

class DeviceSettings {
 public:
  static constexpr const char* kFile = "/var/mobile/Library/Preferences/device.plist";

  static constexpr const char* kLanguages = "AppleLanguages";
  static constexpr const char* kTimeZone = "TimeZone";
  static constexpr const char* kInterfaceIdiom = "InterfaceIdiom";
  static constexpr const char* kPhotoAuthorizationStatus = "PhotoAuthorizationStatus";
  static constexpr const char* kPhotoAuthorizationAnswer = "PhotoAuthorizationAnswer";

  /// The raw value of a key: the override, else the file's, else Null.
  static Value get(std::string_view key);
  /// Overrides key in this process; a Null value removes the override.
  static void set(std::string key, Value value);
  /// Drops all overrides and the cached file.
  static void reset();

  static std::vector<std::string> preferredLanguages();
  /// The zone name in force (the host's zone name when none is set or it is unknown).
  static std::string timeZoneName();
  static TimeZone timeZone();
  /// "phone" or "pad".
  static std::string interfaceIdiom();
  static int photoAuthorizationStatus();
  static int photoAuthorizationAnswer();
};

}  // namespace fdn
