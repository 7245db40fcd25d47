/*
 * Splits an address into scheme, host, path and query, and builds file addresses from plain paths.
 * Text goes through parse(), which checks every character before it cuts the pieces; a file path
 * skips parse() and fills the fields directly. In both cases text_ holds the escaped form and
 * path_ the decoded one, and the accessors only wrap these fields in string objects.
 */
#include "foundation/NSURL.h"

#include <cctype>

#include "foundation/LogRedaction.h"
#include "foundation/NSString.h"

RT_DEFINE_CLASS(NSURL) {
  b.method<&NSURL::absoluteString>("absoluteString");
  b.method<&NSURL::scheme>("scheme");
  b.method<&NSURL::host>("host");
  b.method<&NSURL::path>("path");
  b.method<&NSURL::query>("query");
  b.method<&NSURL::lastPathComponent>("lastPathComponent");
  b.method<&NSURL::isFileURL>("isFileURL");
  b.method<&NSURL::description>("description");
  b.method<&NSURL::isEqual>("isEqual:");
}

namespace {

bool allowedInAddress(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "%41" to "A". A '%' without two hex digits behind it is copied as it stands.
std::string percentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Escapes '%', '?' and '#' as well, so that a file name holding them is not read as an escape, a
// query or a fragment. A space, 0x20, becomes "%20" from its two half-bytes.
std::string percentEncodePath(const std::string& p) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : p) {
    if (std::isalnum(c) || std::string_view("-._~/!$&'()*+,;=:@").find(c) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

// May leave the fields partly filled when it returns false, so a caller must drop the object then,
// as URLWithString does. Call it on a fresh object: fields without a counterpart in the text are
// not reset.
bool NSURL::parse(const std::string& s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (!allowedInAddress(c)) return false;
    if (c == '%' && (i + 2 >= s.size() || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0)) return false;
  }
  text_ = s;
  std::string rest = s;
  size_t colon = s.find(':');
  size_t firstDelim = s.find_first_of("/?#");
  // A colon ends a scheme only when it stands before the first '/', '?' or '#'; "a/b:c" is a
  // relative address without one.
  if (colon != std::string::npos && (firstDelim == std::string::npos || colon < firstDelim)) {
    std::string scheme = s.substr(0, colon);
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    for (unsigned char c : scheme)
      if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    // Lower case lets isFileURL() match "FILE:" too; text_ keeps the spelling it was given.
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    scheme_ = scheme;
    rest = s.substr(colon + 1);
  }
  // The fragment has to go first, since a '?' behind the '#' belongs to it and starts no query.
  size_t hash = rest.find('#');
  if (hash != std::string::npos) rest = rest.substr(0, hash);
  size_t q = rest.find('?');
  if (q != std::string::npos) {
    // Tells an empty query from a missing one: "a?" gives "" and "a" gives nil.
    hasQuery_ = true;
    query_ = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.rfind("//", 0) == 0) {
    size_t end = rest.find('/', 2);
    std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    // User and password end at the last '@' and are left out of the host.
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    // A bracketed host contains colons itself, so it ends at the ']'; otherwise the first colon
    // starts the port.
    if (!authority.empty() && authority[0] == '[') {
      size_t close = authority.find(']');
      host_ = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      host_ = authority.substr(0, authority.find(':'));
    }
    rest = end == std::string::npos ? "" : rest.substr(end);
  }
  // Decoded only after the split, so that an escaped "%3F" becomes a '?' in the path and does not
  // start a query.
  path_ = percentDecode(rest);
  return true;
}

Ref<NSURL> NSURL::URLWithString(NSString* s) { return s ? URLWithString(s->str()) : nullptr; }

Ref<NSURL> NSURL::URLWithString(const std::string& s) {
  auto url = make<NSURL>();
  if (!url->parse(s)) return nullptr;
  return url;
}

Ref<NSURL> NSURL::fileURLWithPath(NSString* path) { return path ? fileURLWithPath(path->str()) : nullptr; }

Ref<NSURL> NSURL::fileURLWithPath(const std::string& path) {
  if (path.empty()) return nullptr;
  auto url = make<NSURL>();
  url->scheme_ = "file";
  url->path_ = path;
  url->text_ = "file://" + percentEncodePath(path);
  return url;
}

Ref<NSString> NSURL::absoluteString() const { return ns(text_); }
Ref<NSString> NSURL::scheme() const { return scheme_.empty() ? nullptr : ns(scheme_); }
Ref<NSString> NSURL::host() const { return host_.empty() ? nullptr : ns(host_); }
Ref<NSString> NSURL::path() const { return ns(path_); }
Ref<NSString> NSURL::query() const { return hasQuery_ ? ns(query_) : nullptr; }
Ref<NSString> NSURL::lastPathComponent() const { return ns(path_)->lastPathComponent(); }

// Compares the escaped text exactly: two addresses that differ only in the case of the scheme are
// unequal.
bool NSURL::isEqual(id other) const {
  auto* u = kindCast<NSURL>(other);
  return u && u->text_ == text_;
}

std::string NSURL::shownText() const { return fdn::shownAddress(text_); }
