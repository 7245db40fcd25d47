#include "BinaryPlistScan.h"

#include <cstdint>
#include <optional>

namespace fdn {
namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kTrailer = 32;

std::uint64_t bigEndian(std::string_view b, std::size_t at, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

/// Character count and start of a string object's characters, or nullopt
/// when its length cannot be read within the file.
std::optional<std::pair<std::uint64_t, std::size_t>> stringExtent(std::string_view b, std::size_t at,
                                                                  std::size_t end) {
  std::uint64_t count = static_cast<unsigned char>(b[at]) & 0x0F;
  std::size_t p = at + 1;
  if (count == 0x0F) {
    if (p >= end || (static_cast<unsigned char>(b[p]) & 0xF0) != 0x10) return std::nullopt;
    std::size_t size = std::size_t{1} << (static_cast<unsigned char>(b[p]) & 0x0F);
    if (size > 8 || p + 1 + size > end) return std::nullopt;
    count = bigEndian(b, p + 1, size);
    p += 1 + size;
  }
  return std::make_pair(count, p);
}

bool holdsNul(std::string_view b, std::size_t at, std::size_t end) {
  unsigned type = static_cast<unsigned char>(b[at]) >> 4;
  if (type != 0x5 && type != 0x6) return false;
  auto extent = stringExtent(b, at, end);
  if (!extent) return false;
  auto [count, start] = *extent;
  std::uint64_t unit = type == 0x6 ? 2 : 1;
  if (count > (end - start) / unit) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::size_t p = start + static_cast<std::size_t>(i * unit);
    if (b[p] == '\0' && (unit == 1 || b[p + 1] == '\0')) return true;
  }
  return false;
}

}  // namespace

bool binaryPlistHasNulString(std::string_view b) {
  if (b.size() < kHeader + kTrailer) return false;
  std::size_t trailer = b.size() - kTrailer;
  std::size_t offsetSize = static_cast<unsigned char>(b[trailer + 6]);
  std::uint64_t objects = bigEndian(b, trailer + 8, 8);
  std::uint64_t table = bigEndian(b, trailer + 24, 8);
  if (offsetSize < 1 || offsetSize > 8 || table < kHeader || table > trailer) return false;
  if (objects > (trailer - table) / offsetSize) return false;
  for (std::uint64_t i = 0; i < objects; ++i) {
    std::uint64_t at = bigEndian(b, static_cast<std::size_t>(table + i * offsetSize), offsetSize);
    if (at >= table) continue;  // the parser takes objects anywhere before the table
    if (holdsNul(b, static_cast<std::size_t>(at), static_cast<std::size_t>(table))) return true;
  }
  return false;
}

}  // namespace fdn
