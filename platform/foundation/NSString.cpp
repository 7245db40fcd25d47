/*
 * Measures, compares, searches, splits and parses UTF-8 text, and joins file paths or takes them
 * apart, by working on the bytes of the one std::string in each object. No method here changes
 * that string: text results are new objects built through make(). The methods that take another
 * string accept nil: a nil search text matches nothing and a nil tail adds nothing. The path
 * methods build on one another, the extension being cut from the last path component.
 */
#include "foundation/NSString.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "foundation/NSArray.h"
#include "foundation/core/DevicePath.h"

RT_DEFINE_CLASS(NSString) {
  b.method<&NSString::UTF8String>("UTF8String");
  b.method<&NSString::length>("length");
  b.method<&NSString::isEqualToString>("isEqualToString:");
  b.method<&NSString::containsString>("containsString:");
  b.method<&NSString::hasPrefix>("hasPrefix:");
  b.method<&NSString::hasSuffix>("hasSuffix:");
  b.method<&NSString::stringByReplacingOccurrencesOfString>("stringByReplacingOccurrencesOfString:withString:");
  b.method<&NSString::componentsSeparatedByString>("componentsSeparatedByString:");
  b.method<&NSString::stringByAppendingString>("stringByAppendingString:");
  b.method<&NSString::longLongValue>("longLongValue");
  b.method<&NSString::intValue>("intValue");
  b.method<&NSString::doubleValue>("doubleValue");
  b.method<&NSString::boolValue>("boolValue");
  b.method<&NSString::stringByAppendingPathComponent>("stringByAppendingPathComponent:");
  b.method<&NSString::lastPathComponent>("lastPathComponent");
  b.method<&NSString::stringByDeletingLastPathComponent>("stringByDeletingLastPathComponent");
  b.method<&NSString::pathExtension>("pathExtension");
  b.method<&NSString::stringByDeletingPathExtension>("stringByDeletingPathExtension");
  b.method<&NSString::stringByExpandingTildeInPath>("stringByExpandingTildeInPath");
  b.method<&NSString::description>("description");
  // A string keeps its text for life, so copy can share the method behind description, which
  // returns a new object with the same text.
  b.method<&NSString::description>("copy");
  b.method<&NSString::isEqual>("isEqual:");
  b.method<&NSString::hash>("hash");
}

Ref<NSString> NSString::make(std::string_view utf8) { return ::make<NSString>(std::string(utf8)); }

Ref<NSString> NSString::stringWithUTF8String(const char* utf8) {
  return utf8 ? make(utf8) : nullptr;
}

Ref<NSString> NSString::format(const char* fmt, ...) {
  va_list ap, copy;
  va_start(ap, fmt);
  va_copy(copy, ap);
  // The first pass only measures, and it uses up the va_list it is given; the copy leaves ap fresh
  // for the second pass. A negative result, a formatting error, ends as an empty string.
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
  va_end(ap);
  return make(out);
}

// The reference points into the string object itself, so it is valid only while that object lives;
// copy the text if the object may be released first. The static fallback outlives the call.
const std::string& textOf(id maybeString) {
  static const std::string empty;
  if (auto* s = kindCast<NSString>(maybeString)) return s->str();
  return empty;
}

// Counts each character at its lead byte: a two-byte "é" adds 1, a four-byte emoji adds 2.
unsigned long NSString::length() const {
  unsigned long units = 0;
  for (size_t i = 0; i < s_.size(); ++i) {
    unsigned char c = s_[i];
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += (c >= 0xF0) ? 2 : 1;      // outside the BMP: a surrogate pair
  }
  return units;
}

bool NSString::isEqualToString(NSString* other) const { return other && other->s_ == s_; }
bool NSString::isEqual(id other) const { return isEqualToString(kindCast<NSString>(other)); }
unsigned long NSString::hash() const { return std::hash<std::string>{}(s_); }

bool NSString::containsString(NSString* needle) const {
  // An empty needle counts as not found, although find() would report it at 0. hasPrefix and
  // hasSuffix refuse empty text in the same way.
  return needle && !needle->s_.empty() && s_.find(needle->s_) != std::string::npos;
}
bool NSString::hasPrefix(NSString* p) const {
  // compare() clips its range to the text, so a prefix longer than the string compares unequal and
  // needs no size check.
  return p && !p->s_.empty() && s_.compare(0, p->s_.size(), p->s_) == 0;
}
bool NSString::hasSuffix(NSString* p) const {
  // The size check must come before the subtraction, which would otherwise wrap around and make
  // compare() throw.
  return p && !p->s_.empty() && s_.size() >= p->s_.size() &&
         s_.compare(s_.size() - p->s_.size(), p->s_.size(), p->s_) == 0;
}

// Scans from left to right and resumes behind each match, so inserted text is not searched again:
// "aa" replaced by "b" in "aaa" gives "ba". A nil replacement deletes the matches.
Ref<NSString> NSString::stringByReplacingOccurrencesOfString(NSString* target,
                                                              NSString* replacement) const {
  // An empty target would match without moving pos forward, and the loop below would never end.
  if (!target || target->s_.empty()) return make(s_);
  const std::string& with = replacement ? replacement->s_ : std::string();
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = s_.find(target->s_, pos)) != std::string::npos; pos = hit + target->s_.size())
    out.append(s_, pos, hit - pos).append(with);
  out.append(s_, pos, std::string::npos);
  return make(out);
}

// Yields one part more than there are separators, empty parts included: ",a," split at "," gives
// "", "a" and "". The result therefore has at least one part, even for empty text.
Ref<NSArray> NSString::componentsSeparatedByString(NSString* separator) const {
  auto parts = NSMutableArray::array();
  if (!separator || separator->s_.empty()) {
    parts->addObject(make(s_));
    return parts;
  }
  size_t pos = 0;
  for (size_t hit; (hit = s_.find(separator->s_, pos)) != std::string::npos;
       pos = hit + separator->s_.size())
    parts->addObject(make(s_.substr(pos, hit - pos)));
  parts->addObject(make(s_.substr(pos)));
  return parts;
}

Ref<NSString> NSString::stringByAppendingString(NSString* tail) const {
  return make(s_ + (tail ? tail->s_ : std::string()));
}

long long NSString::longLongValue() const {
  size_t i = 0;
  while (i < s_.size() && std::isspace(static_cast<unsigned char>(s_[i]))) ++i;
  bool negative = false;
  if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) negative = s_[i++] == '-';
  unsigned long long v = 0;
  // The negative range reaches one further than the positive one, so the limit on the magnitude
  // depends on the sign.
  const unsigned long long limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  for (; i < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i])); ++i) {
    v = v * 10 + static_cast<unsigned>(s_[i] - '0');
    if (v > limit) {  // the platform saturates on overflow
      v = limit;
      break;
    }
  }
  // Negated while still unsigned, because the magnitude 9223372036854775808 does not fit a long
  // long.
  return negative ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

// Clamps to the int range instead of cutting bits off: "3000000000" gives 2147483647.
int NSString::intValue() const {
  long long v = longLongValue();
  if (v > 2147483647LL) return 2147483647;
  if (v < -2147483648LL) return -2147483647 - 1;
  return static_cast<int>(v);
}

double NSString::doubleValue() const { return std::strtod(s_.c_str(), nullptr); }

// Skips spaces, one sign and zeros, then decides by the next character alone: "007" is true, "-0"
// and "no" are false.
bool NSString::boolValue() const {
  size_t i = 0;
  while (i < s_.size() && std::isspace(static_cast<unsigned char>(s_[i]))) ++i;
  if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) ++i;
  while (i < s_.size() && s_[i] == '0') ++i;
  if (i >= s_.size()) return false;
  char c = s_[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Puts exactly one slash at the joint: "a/" and "/b" give "a/b". A head of "/" keeps its slash, so
// "b" becomes "/b" and not "//b".
Ref<NSString> NSString::stringByAppendingPathComponent(NSString* component) const {
  std::string tail = component ? component->s_ : std::string();
  while (!tail.empty() && tail.front() == '/') tail.erase(0, 1);
  std::string head = s_;
  while (head.size() > 1 && head.back() == '/') head.pop_back();
  if (head.empty()) return make(tail);
  if (tail.empty()) return make(head);
  return make(head == "/" ? "/" + tail : head + "/" + tail);
}

// Trailing slashes are dropped first, so "/a/b/" gives "b"; the root "/" is its own last
// component.
Ref<NSString> NSString::lastPathComponent() const {
  std::string p = s_;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return make(slash == std::string::npos || p == "/" ? p : p.substr(slash + 1));
}

Ref<NSString> NSString::stringByDeletingLastPathComponent() const {
  std::string p = s_;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  // A bare name has no folder and gives "", while "/a" keeps the root and gives "/".
  if (slash == std::string::npos) return make("");
  return make(slash == 0 ? "/" : p.substr(0, slash));
}

// Looks only at the last component, so a dot in a folder name does not count. A leading dot marks
// no extension: ".profile" gives "", "a.tar.gz" gives "gz".
Ref<NSString> NSString::pathExtension() const {
  std::string last = lastPathComponent()->s_;
  size_t dot = last.rfind('.');
  return make(dot == std::string::npos || dot == 0 ? "" : last.substr(dot + 1));
}

Ref<NSString> NSString::stringByDeletingPathExtension() const {
  std::string ext = pathExtension()->s_;
  return make(ext.empty() ? s_ : s_.substr(0, s_.size() - ext.size() - 1));
}

Ref<NSString> NSString::stringByExpandingTildeInPath() const {
  if (s_.empty() || s_[0] != '~') return make(s_);
  // The app's home is its data container.
  return make(fdn::device::appContainerDir() + s_.substr(1));
}

Ref<NSString> NSString::description() const { return make(s_); }
