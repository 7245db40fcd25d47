// Any "Content-Range" value a server sends is either read as a range with
// first <= last < total (or total "*") or refused. A range read is the same one
// once written out again; its total is the one the total reader finds; and a
// reply naming it is accepted for exactly the range it names, refused (naming
// what was asked) for the range one byte on. Its total can be planned.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "DownloaderManager/ByteRanges.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view value(reinterpret_cast<const char*>(data), size);
  std::optional<qd::ContentRange> range = qd::parseContentRange(value);
  std::optional<long long> total = qd::contentRangeTotal(value);
  if (!range) return 0;
  if (range->first < 0 || range->last < range->first) __builtin_trap();
  if (range->total && *range->total <= range->last) __builtin_trap();
  if (range->total != total) __builtin_trap();

  std::string again = "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
                      (range->total ? std::to_string(*range->total) : std::string("*"));
  auto reread = qd::parseContentRange(again);
  if (!reread || reread->first != range->first || reread->last != range->last ||
      reread->total != range->total)
    __builtin_trap();

  // Any total a server names can be planned: the range holding its first
  // byte covers it, and the last range ends on the last byte, without overflow.
  if (range->total) {
    long long count = qd::rangeCount(*range->total);
    qd::ByteRange holding = qd::rangeAt(*range->total, range->first / qd::kRangeSize);
    if (holding.first > range->first || holding.last < range->first) __builtin_trap();
    if (count < 1 || qd::rangeAt(*range->total, count - 1).last != *range->total - 1) __builtin_trap();
  }

  // A file's length and a planned range's length fit in a long long: a range
  // ending at the largest number cannot be one of a file.
  constexpr long long kMax = std::numeric_limits<long long>::max();
  if (range->last == kMax) return 0;
  const qd::ByteRange asked{range->first, range->last};
  const long long fileLength = range->total ? *range->total : range->last + 1;
  const qd::PieceReply reply{206, std::string(value), asked.length()};
  if (!qd::checkPiece(asked, fileLength, reply).empty()) __builtin_trap();
  if (fileLength < kMax) {
    const qd::ByteRange next{range->first + 1, range->last + 1};
    const qd::PieceReply shifted{206, std::string(value), next.length()};
    std::string why = qd::checkPiece(next, fileLength + 1, shifted);
    if (why.empty() || why.find("asked for " + next.described(fileLength + 1)) == std::string::npos)
      __builtin_trap();
  }
  return 0;
}
