#include "XmlPlistScan.h"

#include <cstring>

namespace fdn {
namespace {

// The parser steps over double-quoted text inside tags, processing
// instructions and declarations (not over single-quoted text, nor inside
// comments); so does this scan, or a quote could hide tags from one of us.

/// The position just past `end` found from `from`, or npos.
std::size_t pastNext(std::string_view b, std::size_t from, std::string_view end) {
  std::size_t at = b.find(end, from);
  return at == std::string_view::npos ? at : at + end.size();
}

/// The position just past `end` found from `from` outside double quotes, or npos.
std::size_t pastNextUnquoted(std::string_view b, std::size_t from, std::string_view end) {
  bool quoted = false;
  for (std::size_t i = from; i < b.size(); ++i) {
    if (b[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && b.compare(i, end.size(), end) == 0) {
      return i + end.size();
    }
  }
  return std::string_view::npos;
}

/// The position of the '>' closing a tag that starts at `from`, or npos.
std::size_t tagEnd(std::string_view b, std::size_t from) {
  std::size_t past = pastNextUnquoted(b, from, ">");
  return past == std::string_view::npos ? past : past - 1;
}

/// Past a document type declaration, its internal subset included.
std::size_t pastDeclaration(std::string_view b, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < b.size(); ++i) {
    if (b[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && b[i] == '>') {
      return i + 1;
    } else if (!quoted && b[i] == '[') {
      return pastNextUnquoted(b, i, "]>");
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool xmlNestsDeeperThan(std::string_view b, std::size_t maxElements) {
  std::size_t depth = 0;
  std::size_t at = 0;
  while (at < b.size()) {
    const void* lt = std::memchr(b.data() + at, '<', b.size() - at);
    if (!lt) break;
    at = static_cast<std::size_t>(static_cast<const char*>(lt) - b.data());
    std::string_view rest = b.substr(at);
    if (rest.starts_with("<!--")) {
      at = pastNext(b, at + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      at = pastNext(b, at + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      at = pastNextUnquoted(b, at + 2, "?>");
    } else if (rest.starts_with("<!")) {
      at = pastDeclaration(b, at + 2);
    } else if (rest.starts_with("</")) {
      if (depth > 0) --depth;
      at = tagEnd(b, at + 2);
    } else {
      std::size_t end = tagEnd(b, at + 1);
      if (end == std::string_view::npos) break;
      if (b[end - 1] != '/' && ++depth > maxElements) return true;
      at = end;
    }
    if (at == std::string_view::npos) break;
  }
  return false;
}

}  // namespace fdn
