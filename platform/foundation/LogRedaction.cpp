#include "foundation/LogRedaction.h"

#include <array>
#include <cctype>

namespace fdn {
namespace {

constexpr std::array<std::string_view, 4> kSecretFields = {"cookie", "set-cookie", "authorization",
                                                            "proxy-authorization"};

// What may follow an address in a sentence and is no part of it.
constexpr std::string_view kTrailingPunctuation = ".,:;!)]'";

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Whether c may stand in an address unescaped; anything else ends one in running text.
bool inAddress(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view withoutTrailing(std::string_view s, std::string_view punctuation = kTrailingPunctuation) {
  while (!s.empty() && punctuation.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Whether an authority without '@' reads as "host[:port]" (a bracketed IPv6
// literal included). One that does not was cut short by a character of a
// password ('/', '?', '#') and may hold the first part of it.
bool isHostAndPort(std::string_view authority) {
  authority = withoutTrailing(authority, ".,:;!)'");  // not ']', which closes an IPv6 literal
  size_t portColon = std::string_view::npos;
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 == authority.size()) return true;
    if (authority[close + 1] != ':') return false;
    portColon = close + 1;
  } else {
    portColon = authority.find(':');
    if (portColon == std::string_view::npos) return true;
  }
  return allDigits(authority.substr(portColon + 1));
}

// Where the authority of an address starts (after "scheme://" or a leading
// "//"); npos when it has none.
size_t authorityStart(std::string_view address) {
  if (address.starts_with("//")) return 2;
  size_t mark = address.find("://");
  if (mark == std::string_view::npos || mark == 0) return std::string_view::npos;
  for (size_t i = 0; i < mark; ++i)
    if (!isSchemeChar(address[i])) return std::string_view::npos;
  return mark + 3;
}

// Where what may be shown of the address resumes after its user information.
size_t afterUserInfo(std::string_view address) {
  size_t authority = authorityStart(address);
  if (authority == std::string_view::npos) {
    // No authority, but a user may still lead it ("alice:pw@host/a").
    size_t at = address.substr(0, address.find_first_of("/?#")).rfind('@');
    return at == std::string_view::npos ? 0 : at + 1;
  }
  size_t end = address.find_first_of("/?#", authority);
  std::string_view hostPart = address.substr(authority, end == std::string_view::npos ? end : end - authority);
  if (size_t at = hostPart.rfind('@'); at != std::string_view::npos) return authority + at + 1;
  if (isHostAndPort(hostPart)) return authority;
  size_t at = address.substr(0, address.find_first_of("?#", authority)).rfind('@');
  if (at != std::string_view::npos && at >= authority) return at + 1;
  // Nothing tells where the host starts: none of the authority is shown.
  return end == std::string_view::npos ? address.size() : end;
}

// Appends what may be shown of `address`: its scheme and authority mark, its
// host and path; of a dropped query or fragment only the sentence's
// punctuation that closed it.
void appendShown(std::string_view address, std::string& out) {
  size_t authority = authorityStart(address);
  size_t host = afterUserInfo(address);
  if (authority != std::string_view::npos) out.append(address.substr(0, authority));
  size_t query = address.find_first_of("?#", host);
  out.append(address.substr(host, query == std::string_view::npos ? query : query - host));
  if (query == std::string_view::npos) return;
  std::string_view dropped = address.substr(query);
  out.append(dropped.substr(withoutTrailing(dropped).size()));
}

bool isFieldChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// If a secret field's name ends at `end` (exclusive) in `out`, the length of the name.
size_t secretNameBefore(const std::string& out, size_t end) {
  size_t start = end;
  while (start > 0 && isFieldChar(out[start - 1])) --start;
  std::string_view name(out.data() + start, end - start);
  return isSecretHeaderField(name) ? name.size() : 0;
}

// Masks a secret value that starts at text[i] (after its separator and any
// blanks); returns the index after it.
size_t maskValue(std::string_view text, size_t i, std::string& out) {
  size_t end = i;
  if (i < text.size() && text[i] == '"') {
    out += '"';
    end = i + 1;
    while (end < text.size() && text[end] != '"' && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
    out += kRedactedValue;
    return std::min(end, text.size());
  }
  while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
  if (end > i) out += kRedactedValue;
  return end;
}

}  // namespace

bool isSecretHeaderField(std::string_view name) {
  for (std::string_view field : kSecretFields)
    if (equalsNoCase(name, field)) return true;
  return false;
}

std::string shownAddress(std::string_view address) {
  std::string out;
  appendShown(address, out);
  return out;
}

std::string withoutSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ':' && text.substr(i, 3) == "://" && !out.empty() && isSchemeChar(out.back())) {
      // The scheme is already in `out`: take it back, then show the whole address.
      size_t start = out.size();
      while (start > 0 && isSchemeChar(out[start - 1])) --start;
      std::string address = out.substr(start);
      out.resize(start);
      size_t end = i;
      while (end < text.size() && inAddress(text[end])) ++end;
      address.append(text.substr(i, end - i));
      appendShown(address, out);
      i = end;
      continue;
    }
    if ((c == ':' || c == '=') && secretNameBefore(out, out.size() - (out.size() && out.back() == ' ' ? 1 : 0))) {
      out += c;
      ++i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) out += text[i++];
      i = maskValue(text, i, out);
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace fdn
