// Strict decimal parsing shared by the request readers.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace media_server {

// The whole of s as a non-negative decimal number; nothing else is accepted.
inline std::optional<std::int64_t> parse_count(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace media_server
