/*
 * Turns a Range header into one inclusive span clamped to the file, or a status saying why there
 * is none. Syntax is judged before size, so a malformed header is Ignored even for an empty file.
 */
#include "media_server/ByteRange.h"

#include <algorithm>

#include "Number.h"

namespace media_server {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

RangeRequest parse_range(std::optional<std::string_view> header, std::int64_t size) {
  if (!header) return {RangeStatus::Absent, {}};
  std::string_view ranges = trim(*header);
  constexpr std::string_view unit = "bytes=";
  if (!ranges.starts_with(unit)) return {RangeStatus::Ignored, {}};
  ranges = trim(ranges.substr(unit.size()));
  if (ranges.find(',') != std::string_view::npos) return {RangeStatus::Ignored, {}};
  std::size_t dash = ranges.find('-');
  if (dash == std::string_view::npos) return {RangeStatus::Ignored, {}};
  std::string_view first_text = trim(ranges.substr(0, dash));
  std::string_view last_text = trim(ranges.substr(dash + 1));

  if (first_text.empty()) {  // suffix: the last n bytes
    auto n = parse_count(last_text);
    if (!n) return {RangeStatus::Ignored, {}};
    // Either zero would give an inverted span, such as 0 to -1 for an empty file.
    if (*n == 0 || size == 0) return {RangeStatus::Unsatisfiable, {}};
    // Of 1000 bytes, "-200" gives 800 to 999 and "-5000" gives 0 to 999.
    std::int64_t count = std::min(*n, size);
    return {RangeStatus::Satisfiable, {size - count, size - 1}};
  }
  auto first = parse_count(first_text);
  if (!first) return {RangeStatus::Ignored, {}};
  std::int64_t last = size - 1;
  if (!last_text.empty()) {
    auto parsed = parse_count(last_text);
    // Compared before clamping: "1200-1300" of 1000 bytes must reach the size check below, not
    // count as reversed against 999.
    if (!parsed || *parsed < *first) return {RangeStatus::Ignored, {}};
    last = std::min(*parsed, size - 1);
  }
  // Also catches an empty file, where last is -1.
  if (*first >= size) return {RangeStatus::Unsatisfiable, {}};
  return {RangeStatus::Satisfiable, {*first, last}};
}

}  // namespace media_server
