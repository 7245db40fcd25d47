// NSUserDefaults: an app's settings, a property-list dictionary in its
// preferences file Library/Preferences/<bundle id>.plist of the app container.
//
//   auto defaults = NSUserDefaults::standardUserDefaults();
//   bool on = defaults->boolForKey(ns("Enabledvtr"));        // absent: NO
//   defaults->setBool(true, ns("kEnableFocusMode"));          // written at once
//
// The standard defaults belong to the main bundle's identifier (the process
// name when it has none) and are read from the file when first asked for. A
// change of device root or bundle identifier, or resetStandardUserDefaults(),
// gives a fresh object read anew.
//
// The file is a binary or XML property list. A file that is missing reads as
// empty; one that is no valid property list (or whose root is no dictionary) is
// reported once on stderr, reads as empty, and is never overwritten by a read;
// the first write keeps it beside the new file as "<name>.plist.damaged".
// Every change is written through to the file at once (atomically, as a
// binary property list); a write that fails is reported and retried by
// synchronize(), which also reads back changes other processes made.
//
// boolForKey: a number reads YES when non-zero; a string when it is "YES",
// "yes", "true", or starts with a digit 1-9; any other value or an absent key
// reads NO.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <mutex>
#include <string>

#include "foundation/core/PlistValue.h"
#include "foundation/core/Result.h"
#include "runtime/ClassDef.h"

class NSString;

class NSUserDefaults : public NSObject {
  RT_DECLARE_CLASS(NSUserDefaults, NSObject)
 public:
  /// Defaults kept in the property list at a device path, read now.
  explicit NSUserDefaults(std::string devicePath);

  static Ref<NSUserDefaults> standardUserDefaults();
  static void resetStandardUserDefaults();

  Ref<NSObject> objectForKey(NSString* key) const;  // nil when absent
  bool boolForKey(NSString* key) const;
  long integerForKey(NSString* key) const;          // a number's or string's integer value; else 0
  Ref<NSString> stringForKey(NSString* key) const;  // a string, or a number's text; else nil
  void setObjectForKey(id value, NSString* key);    // nil value removes the key
  void setBoolForKey(bool value, NSString* key);
  void removeObjectForKey(NSString* key);
  /// Writes what is pending, else reads the file afresh; false when a write failed.
  bool synchronize();

  /// C++ forms: the stored value (Null when absent), and a checked store.
  fdn::Value value(std::string_view key) const;
  fdn::Status set(std::string key, fdn::Value value);
  const std::string& path() const { return path_; }

 private:
  void loadLocked();
  fdn::Status persistLocked();

  std::string path_;  ///< Device path of the file.
  mutable std::mutex lock_;
  fdn::Dictionary values_;
  bool damaged_ = false;   ///< The file on disk is no property list; keep it.
  bool reported_ = false;  ///< Its damage was reported.
  bool pending_ = false;   ///< A change failed to reach the file.
};
