// NSString: an immutable string of Unicode text, stored as UTF-8.
//
// The methods that other code reaches by message are runtime methods; C++ callers
// use the members (str(), the static constructors) or send as they like.
//   Ref<NSString> s = ns("Ostrelle.mp4");
//   Ref<NSString> p = msg<NSString*>(documents, "stringByAppendingPathComponent:", s);
#pragma once

#include <string>
#include <string_view>

#include "runtime/ClassDef.h"

class NSArray;

class NSString : public NSObject {
  RT_DECLARE_CLASS(NSString, NSObject)
 public:
  NSString() = default;
  explicit NSString(std::string utf8) : s_(std::move(utf8)) {}
  static Ref<NSString> make(std::string_view utf8);
  static Ref<NSString> stringWithUTF8String(const char* utf8);  // nil for null
  static Ref<NSString> format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

  const std::string& str() const { return s_; }
  const char* UTF8String() const { return s_.c_str(); }
  unsigned long length() const;  // in UTF-16 code units, as the platform counts

  bool isEqualToString(NSString* other) const;
  bool containsString(NSString* needle) const;
  bool hasPrefix(NSString* p) const;
  bool hasSuffix(NSString* p) const;
  Ref<NSString> stringByReplacingOccurrencesOfString(NSString* target, NSString* replacement) const;
  Ref<NSArray> componentsSeparatedByString(NSString* separator) const;
  Ref<NSString> stringByAppendingString(NSString* tail) const;
  long long longLongValue() const;  // leading spaces, sign and digits; 0 when none
  int intValue() const;
  double doubleValue() const;
  bool boolValue() const;  // the platform's reading: Y, y, T, t or a non-zero digit first

  // Paths.
  Ref<NSString> stringByAppendingPathComponent(NSString* component) const;
  Ref<NSString> lastPathComponent() const;
  Ref<NSString> stringByDeletingLastPathComponent() const;
  Ref<NSString> pathExtension() const;
  Ref<NSString> stringByDeletingPathExtension() const;
  Ref<NSString> stringByExpandingTildeInPath() const;

  Ref<NSString> description() const;
  bool isEqual(id other) const;
  unsigned long hash() const;

 private:
  std::string s_;
};

// A string object for C++ text.
inline Ref<NSString> ns(std::string_view utf8) { return NSString::make(utf8); }

// The text of any string object, "" for nil or a non-string.
const std::string& textOf(id maybeString);
