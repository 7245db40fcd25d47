// Byte ranges of a ranged download: the plan that tiles a file, the
// "Content-Range" of a reply, and whether a reply holds exactly what was asked.
//
//   auto plan = qd::planRanges(26214400);      // 3 ranges of at most 10,485,760 bytes
//   plan[2].header();                          // "bytes=20971520-26214399"
//   qd::checkPiece(plan[0], 26214400, {206, "bytes 0-10485759/26214400", 10485760});   // ""
//
// Thread-safety: pure functions and values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qd {

// The size of every planned range but the last.
inline constexpr long long kRangeSize = 10'485'760;

struct ByteRange {
  long long first = 0;
  long long last = 0;  // inclusive
  long long length() const { return last - first + 1; }
  // The "Range" value that asks for it: "bytes=first-last".
  std::string header() const;
  // "bytes first-last/total", as a reply names it.
  std::string described(long long total) const;
};

// How many ranges of rangeSize bytes cover 0..length-1; 0 for a length of 0
// or less. Exact for every length up to the largest long long.
long long rangeCount(long long length, long long rangeSize = kRangeSize);
// The index-th of those ranges (0 <= index < rangeCount): a plan is computed,
// never stored, so a download of any length costs the same to plan.
ByteRange rangeAt(long long length, long long index, long long rangeSize = kRangeSize);
// All of them, ascending, with no gap and no overlap; none for a length of 0
// or less. For small lengths and tests: a huge length makes a huge vector.
std::vector<ByteRange> planRanges(long long length, long long rangeSize = kRangeSize);

struct ContentRange {
  long long first = 0;
  long long last = 0;
  std::optional<long long> total;  // absent for "*"
};

// Reads "bytes first-last/total" (total may be "*"); nullopt for anything else,
// the unsatisfiable form "bytes */total" included.
std::optional<ContentRange> parseContentRange(std::string_view value);
// The total of "bytes a-b/total" or "bytes */total"; nullopt when it names none.
std::optional<long long> contentRangeTotal(std::string_view value);

// What one reply to a range request brought.
struct PieceReply {
  long status = 0;
  std::optional<std::string> contentRange;  // absent when the reply has none
  long long bodyBytes = 0;
};

// "" when the reply is exactly the asked range of a file of `total` bytes: a
// 206 whose Content-Range names the first and last byte asked for and the
// total (or "*"), with that many body bytes. Otherwise what is wrong, naming
// both what was asked and what came.
std::string checkPiece(const ByteRange& asked, long long total, const PieceReply& reply);

}  // namespace qd
