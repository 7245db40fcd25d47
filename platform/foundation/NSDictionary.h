// NSDictionary and NSMutableDictionary: objects by key, in insertion order.
// Keys compare with isEqual:. A dictionary made with caseInsensitiveKeys (HTTP
// header fields) finds a string key without regard to ASCII case, as HTTP defines.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/ClassDef.h"

class NSArray;
class NSString;

class NSDictionary : public NSObject {
  RT_DECLARE_CLASS(NSDictionary, NSObject)
 public:
  using Entry = std::pair<Ref<NSObject>, Ref<NSObject>>;
  NSDictionary() = default;
  explicit NSDictionary(std::vector<Entry> entries, bool caseInsensitiveKeys = false);
  // String keys and values, e.g. a reply's header fields.
  static Ref<NSDictionary> withStrings(const std::vector<std::pair<std::string, std::string>>& kv,
                                       bool caseInsensitiveKeys = false);

  unsigned long count() const { return entries_.size(); }
  Ref<NSObject> objectForKey(id key) const;
  Ref<NSObject> objectForKey(const std::string& key) const;
  Ref<NSArray> allKeys() const;
  Ref<NSArray> allValues() const;
  Ref<NSObject> description() const;
  const std::vector<Entry>& entries() const { return entries_; }
  bool caseInsensitiveKeys() const { return caseInsensitive_; }

 protected:
  long indexOf(id key) const;
  std::vector<Entry> entries_;
  bool caseInsensitive_ = false;
};

class NSMutableDictionary : public NSDictionary {
  RT_DECLARE_CLASS(NSMutableDictionary, NSDictionary)
 public:
  using NSDictionary::NSDictionary;
  static Ref<NSMutableDictionary> dictionary() { return make<NSMutableDictionary>(); }
  void setObjectForKey(id value, id key);  // nil value removes the key
  void removeObjectForKey(id key);
};

// The text form `%@` shows: "{\n    key = value;\n}", quoting what is not a plain word.
std::string describeDictionary(const NSDictionary* d);
