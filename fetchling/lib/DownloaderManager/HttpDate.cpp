/*
 * Turns one fixed GMT date form into a time, ignoring the local zone.
 */
#include "HttpDate.h"

namespace qd {

std::optional<std::time_t> parseHttpDate(const std::string& value) {
  std::tm tm{};
  const char* end = strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!end || *end != '\0') return std::nullopt;
  return timegm(&tm);
}

}  // namespace qd
