#include "XmlPlistScan.h"

#include <cstring>

namespace fdn {
namespace {

/// The position just past `end` found from `from`, or npos.
std::size_t pastNext(std::string_view b, std::size_t from, std::string_view end) {
  std::size_t at = b.find(end, from);
  return at == std::string_view::npos ? at : at + end.size();
}

/// The position of the '>' closing a tag that starts at `from`, quoted
/// attribute values stepped over; npos when there is none.
std::size_t tagEnd(std::string_view b, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from; i < b.size(); ++i) {
    char c = b[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

/// Past a declaration such as a document type, its internal subset included.
std::size_t pastDeclaration(std::string_view b, std::size_t from) {
  std::size_t end = tagEnd(b, from);
  std::size_t open = b.substr(0, end).find('[', from);
  if (open != std::string_view::npos) return pastNext(b, open, "]");
  return end == std::string_view::npos ? end : end + 1;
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
      at = pastNext(b, at + 2, "?>");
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
