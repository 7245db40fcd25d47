// The one byte range a "Range: bytes=..." request header asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace media_server {

struct ByteRange {
  std::int64_t first = 0;
  std::int64_t last = 0;  // inclusive
  std::int64_t length() const { return last - first + 1; }
};

enum class RangeStatus {
  Absent,         // no Range header: the whole file
  Satisfiable,    // `range` holds the bytes to send (clamped to the file)
  Unsatisfiable,  // well-formed but outside the file: 416
  Ignored,        // malformed, another unit, or several ranges: the whole file
};

struct RangeRequest {
  RangeStatus status = RangeStatus::Absent;
  ByteRange range;
};

// Accepts "bytes=a-b", "bytes=a-" and the suffix form "bytes=-n".
RangeRequest parse_range(std::optional<std::string_view> header, std::int64_t file_size);

}  // namespace media_server
