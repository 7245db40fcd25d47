/*
 * Stores key-value pairs in one vector, so lookups are linear scans and listing and text output
 * follow insertion order. The constructor, the lookups and the mutable class's changes share
 * indexOf as their single matching rule, which keeps a key from being stored twice.
 */
#include "foundation/NSDictionary.h"

#include <cctype>
#include <strings.h>

#include "foundation/Description.h"
#include "foundation/NSArray.h"
#include "foundation/NSString.h"

RT_DEFINE_CLASS(NSDictionary) {
  // The cast picks the id overload; a bare member pointer would be ambiguous with the std::string
  // one.
  b.method<static_cast<Ref<NSObject> (NSDictionary::*)(id) const>(&NSDictionary::objectForKey)>("objectForKey:");
  b.method<&NSDictionary::count>("count");
  b.method<&NSDictionary::allKeys>("allKeys");
  b.method<&NSDictionary::allValues>("allValues");
  b.method<&NSDictionary::description>("description");
}

RT_DEFINE_CLASS(NSMutableDictionary) {
  b.method<&NSMutableDictionary::setObjectForKey>("setObject:forKey:");
  b.method<&NSMutableDictionary::removeObjectForKey>("removeObjectForKey:");
}

NSDictionary::NSDictionary(std::vector<Entry> entries, bool caseInsensitiveKeys)
    : caseInsensitive_(caseInsensitiveKeys) {
  for (auto& e : entries) {
    if (!e.first || !e.second) continue;
    // A repeated key keeps its first place and spelling but takes the last value: without case,
    // A=1 then a=2 leaves A=2.
    long i = indexOf(e.first.get());
    if (i >= 0) entries_[i].second = std::move(e.second);
    else entries_.push_back(std::move(e));
  }
}

Ref<NSDictionary> NSDictionary::withStrings(const std::vector<std::pair<std::string, std::string>>& kv,
                                            bool caseInsensitiveKeys) {
  std::vector<Entry> entries;
  for (const auto& [k, v] : kv) entries.emplace_back(ns(k), ns(v));
  return make<NSDictionary>(std::move(entries), caseInsensitiveKeys);
}

// Returns -1 for nil or no match. Case is ignored only when both keys are strings; a key of
// another kind falls back to objectsEqual.
long NSDictionary::indexOf(id key) const {
  if (!key) return -1;
  auto* ks = kindCast<NSString>(key);
  for (size_t i = 0; i < entries_.size(); ++i) {
    id k = entries_[i].first.get();
    if (caseInsensitive_ && ks) {
      auto* s = kindCast<NSString>(k);
      if (s && ::strcasecmp(s->UTF8String(), ks->UTF8String()) == 0) return static_cast<long>(i);
    } else if (objectsEqual(k, key)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

Ref<NSObject> NSDictionary::objectForKey(id key) const {
  long i = indexOf(key);
  return i < 0 ? nullptr : entries_[i].second;
}

Ref<NSObject> NSDictionary::objectForKey(const std::string& key) const {
  auto k = ns(key);
  return objectForKey(k.get());
}

Ref<NSArray> NSDictionary::allKeys() const {
  std::vector<Ref<NSObject>> keys;
  for (const auto& e : entries_) keys.push_back(e.first);
  return make<NSArray>(std::move(keys));
}

Ref<NSArray> NSDictionary::allValues() const {
  std::vector<Ref<NSObject>> values;
  for (const auto& e : entries_) values.push_back(e.second);
  return make<NSArray>(std::move(values));
}

namespace {
std::string quotedIfNeeded(const std::string& s) {
  bool plain = !s.empty();
  // unsigned char matters: isalnum on a negative char is undefined. So 1.5 stays bare, while
  // text/html and the empty string get quotes.
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_' && c != '.') plain = false;
  if (plain) return s;
  std::string out = "\"";
  for (char c : s) {
    // Escapes keep the closing quote unambiguous: a"b becomes "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
}  // namespace

std::string describeDictionary(const NSDictionary* d) {
  std::string out = "{\n";
  for (const auto& [k, v] : d->entries()) {
    std::string vs = describe(v.get());
    // Only string values are quoted; quoting a nested dictionary's text would escape its inner
    // quotes.
    out += "    " + quotedIfNeeded(describe(k.get())) + " = " +
           (kindCast<NSString>(v.get()) ? quotedIfNeeded(vs) : vs) + ";\n";
  }
  return out + "}";
}

Ref<NSObject> NSDictionary::description() const { return ns(describeDictionary(this)); }

void NSMutableDictionary::setObjectForKey(id value, id key) {
  if (!key) return;
  // Storing nil would break the rule that entries hold no nil.
  if (!value) return removeObjectForKey(key);
  long i = indexOf(key);
  if (i >= 0) entries_[i].second = value;
  else entries_.emplace_back(key, value);
}

void NSMutableDictionary::removeObjectForKey(id key) {
  long i = indexOf(key);
  if (i >= 0) entries_.erase(entries_.begin() + i);
}
