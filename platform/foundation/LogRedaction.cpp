#include "foundation/LogRedaction.h"

#include <array>
#include <cctype>

namespace fdn {
namespace {

bool isSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Where an address written in running text ends: at white space, a quote or a
// bracket that closes it.
bool endsAddress(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' ||
         c == ')' || c == ']' || c == '}' || c == ',';
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

constexpr std::array<std::string_view, 4> kSecretFields = {"cookie", "set-cookie", "authorization",
                                                            "proxy-authorization"};

bool isFieldChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// If a secret field's name ends at `end` (exclusive) in `out`, the length of the name.
size_t secretNameBefore(const std::string& out, size_t end) {
  size_t start = end;
  while (start > 0 && isFieldChar(out[start - 1])) --start;
  std::string_view name(out.data() + start, end - start);
  for (auto field : kSecretFields)
    if (equalsNoCase(name, field)) return name.size();
  return 0;
}

// Copies an address from text[i] (its "scheme://" start) without its query
// and fragment; returns the index after it.
size_t copyAddress(std::string_view text, size_t i, std::string& out) {
  size_t end = i;
  while (end < text.size() && !endsAddress(text[end])) ++end;
  // Punctuation of the sentence around it is no part of it.
  while (end > i + 3 && std::string_view(".:;!").find(text[end - 1]) != std::string_view::npos) --end;
  std::string_view address = text.substr(i, end - i);
  out.append(address.substr(0, address.find_first_of("?#")));
  return end;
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

std::string withoutSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ':' && text.substr(i, 3) == "://" && !out.empty() && isSchemeChar(out.back())) {
      // Take the scheme back out of `out`, then copy the whole address.
      size_t start = out.size();
      while (start > 0 && isSchemeChar(out[start - 1])) --start;
      std::string scheme = out.substr(start);
      out.resize(start);
      std::string address;
      size_t next = copyAddress(text, i, address);
      out += scheme + address;
      i = next;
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
