/*
 * Splits a file length into byte ranges and judges each reply against the range asked for.
 * Planning is arithmetic: rangeCount gives the number of pieces, rangeAt computes one from its
 * index, and planRanges collects them. Checking runs from text to numbers: checkPiece passes the
 * header to parseContentRange, which drops the unit through afterUnit and reads the figures
 * through number. A parsing failure travels up as nullopt, and checkPiece turns it into a message.
 */
#include "ByteRanges.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qd {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A whole non-negative decimal number, nothing else.
std::optional<long long> number(std::string_view s) {
  s = trimmed(s);
  // from_chars accepts a leading minus, so the first character must be a digit: "-5" stops here.
  if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A figure too large for long long sets ec, and trailing text as in "12x" leaves end short of
  // the end; both are refused.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The part after "bytes ", or nullopt when the unit is another.
std::optional<std::string_view> afterUnit(std::string_view value) {
  value = trimmed(value);
  constexpr std::string_view unit = "bytes";
  // Strictly longer than the unit, so that value[unit.size()] below stays within bounds.
  if (value.size() <= unit.size()) return std::nullopt;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(value[i])) != unit[i]) return std::nullopt;
  }
  if (!std::isspace(static_cast<unsigned char>(value[unit.size()]))) return std::nullopt;
  return trimmed(value.substr(unit.size()));
}

}  // namespace

std::string ByteRange::header() const { return "bytes=" + std::to_string(first) + "-" + std::to_string(last); }

std::string ByteRange::described(long long total) const {
  return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total);
}

long long rangeCount(long long length, long long rangeSize) {
  if (length <= 0 || rangeSize <= 0) return 0;
  return length / rangeSize + (length % rangeSize != 0 ? 1 : 0);  // no length + rangeSize - 1: it may overflow
}

ByteRange rangeAt(long long length, long long index, long long rangeSize) {
  long long first = index * rangeSize;  // below length, so it fits
  // Comparing what remains avoids computing first + rangeSize near the largest long long. For
  // length 26214400 and index 2, first is 20971520 and 5242880 bytes remain, so last is 26214399.
  long long last = length - first <= rangeSize ? length - 1 : first + rangeSize - 1;
  return {first, last};
}

std::vector<ByteRange> planRanges(long long length, long long rangeSize) {
  std::vector<ByteRange> plan;
  long long count = rangeCount(length, rangeSize);
  plan.reserve(static_cast<std::size_t>(count));
  for (long long i = 0; i < count; ++i) plan.push_back(rangeAt(length, i, rangeSize));
  return plan;
}

std::optional<ContentRange> parseContentRange(std::string_view value) {
  auto rest = afterUnit(value);
  if (!rest) return std::nullopt;
  auto slash = rest->find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view span = rest->substr(0, slash), total = trimmed(rest->substr(slash + 1));
  // The "*" of an unsatisfiable range has no dash, so that form ends here.
  auto dash = span.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto first = number(span.substr(0, dash)), last = number(span.substr(dash + 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange out{*first, *last, std::nullopt};
  if (total != "*") {
    out.total = number(total);
    // Positions count from 0 and last is inclusive, so 0-99 needs a total of at least 100.
    if (!out.total || *out.total <= *last) return std::nullopt;
  }
  return out;
}

std::optional<long long> contentRangeTotal(std::string_view value) {
  auto rest = afterUnit(value);
  if (!rest) return std::nullopt;
  auto slash = rest->find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return number(rest->substr(slash + 1));
}

std::string checkPiece(const ByteRange& asked, long long total, const PieceReply& reply) {
  std::string came = "status " + std::to_string(reply.status) + ", " +
                     (reply.contentRange ? "Content-Range '" + *reply.contentRange + "'" : "no Content-Range") +
                     ", " + std::to_string(reply.bodyBytes) + " body bytes";
  auto wrong = [&](const char* what) {
    return std::string(what) + ": asked for " + asked.described(total) + ", got " + came;
  };
  if (reply.status != 206) return wrong("not a partial reply");
  if (!reply.contentRange) return wrong("no Content-Range");
  auto named = parseContentRange(*reply.contentRange);
  if (!named) return wrong("unreadable Content-Range");
  if (named->first != asked.first || named->last != asked.last) return wrong("another range");
  // A total of "*" leaves named->total empty and passes.
  if (named->total && *named->total != total) return wrong("another file length");
  // The header can name the right range while the body is shorter or longer, so the bytes are
  // compared separately.
  if (reply.bodyBytes != asked.length()) return wrong("a body of the wrong size");
  return "";
}

}  // namespace qd
