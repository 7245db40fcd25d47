// Range plans, "Content-Range" values, the check of a reply against what was
// asked, and the ledger that decides when a download is complete.
#include <gtest/gtest.h>

#include <cctype>
#include <limits>

#include "DownloaderManager/ByteRanges.h"
#include "DownloaderManager/RangeLedger.h"

namespace {

using qd::ByteRange;
using qd::kRangeSize;

// Checks the arithmetic under a ranged download with plain calls, without a server or files.
// Tables of cases cover how a length is split into ranges, how a "Content-Range" value is read and
// whether a reply holds exactly the bytes asked for. The remaining tests drive the ledger, which
// takes range indexes in any order and derives completeness and progress from them. Both ends of a
// ByteRange are inclusive, so a file of n bytes ends at byte n - 1.
struct PlanCase {
  long long length;
  std::vector<std::string> headers;
};

class RangePlanTest : public ::testing::TestWithParam<PlanCase> {};

// The variable next holds the byte the following range must start at, which rules out gaps and
// overlaps. For 10485761 bytes it goes from 0 to 10485760 and then to 10485761, the length itself.
TEST_P(RangePlanTest, TilesTheFileInAscendingRanges) {
  const PlanCase& c = GetParam();
  auto plan = qd::planRanges(c.length);
  std::vector<std::string> headers;
  long long next = 0;
  for (const ByteRange& r : plan) {
    headers.push_back(r.header());
    EXPECT_EQ(r.first, next);
    EXPECT_LE(r.length(), kRangeSize);
    next = r.last + 1;
  }
  EXPECT_EQ(headers, c.headers);
  // A zero or negative length gives an empty plan, so next never leaves 0.
  EXPECT_EQ(next, c.length > 0 ? c.length : 0);
}

// The lengths sit one below, at and one above the range size of 10485760, where an off-by-one
// would drop the last byte or add an empty range.
INSTANTIATE_TEST_SUITE_P(
    Lengths, RangePlanTest,
    ::testing::Values(PlanCase{-1, {}}, PlanCase{0, {}}, PlanCase{1, {"bytes=0-0"}},
                      PlanCase{10485759, {"bytes=0-10485758"}}, PlanCase{10485760, {"bytes=0-10485759"}},
                      PlanCase{10485761, {"bytes=0-10485759", "bytes=10485760-10485760"}},
                      PlanCase{26214400, {"bytes=0-10485759", "bytes=10485760-20971519", "bytes=20971520-26214399"}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so the minus sign of -1 needs a
      // word.
      return info.param.length < 0 ? std::string("Negative") : "Length" + std::to_string(info.param.length);
    });

// The plan of the largest length a server can name: computed without
// overflow, and tiling up to the last byte.
TEST(RangePlanTest, TheLargestLengthIsPlannedWithoutOverflow) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  long long count = qd::rangeCount(kMax);
  // The maximum is odd and the range size even, so a remainder is left and needs one more range.
  // Rounding up by adding the range size before dividing would overflow here.
  EXPECT_EQ(count, kMax / kRangeSize + 1);
  ByteRange last = qd::rangeAt(kMax, count - 1);
  EXPECT_EQ(last.last, kMax - 1);
  EXPECT_EQ(last.first, (count - 1) * kRangeSize);
  EXPECT_EQ(qd::rangeAt(kMax, count - 2).last + 1, last.first);
  // With the remainder taken off, the length is an exact multiple and gets no extra range.
  EXPECT_EQ(qd::rangeCount(kMax - kMax % kRangeSize), kMax / kRangeSize);
}

struct ParseCase {
  const char* value;
  std::optional<qd::ContentRange> parsed;
  std::optional<long long> total;
};

class ContentRangeTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ContentRangeTest, ReadsOnlyWellFormedValues) {
  const ParseCase& c = GetParam();
  auto parsed = qd::parseContentRange(c.value);
  // Stops on a mismatch, since the comparisons below read both optionals.
  ASSERT_EQ(parsed.has_value(), c.parsed.has_value()) << c.value;
  if (parsed) {
    EXPECT_EQ(parsed->first, c.parsed->first);
    EXPECT_EQ(parsed->last, c.parsed->last);
    EXPECT_EQ(parsed->total, c.parsed->total);
  }
  EXPECT_EQ(qd::contentRangeTotal(c.value), c.total) << c.value;
}

// The last byte is inclusive, so "0-100/100" names a byte past the end and gives no range, though
// its total still counts. 9223372036854775808 is one more than a long long holds and must be
// refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    Values, ContentRangeTest,
    ::testing::Values(ParseCase{"bytes 0-99/100", qd::ContentRange{0, 99, 100}, 100},
                      ParseCase{"Bytes  10-19/100", qd::ContentRange{10, 19, 100}, 100},
                      ParseCase{"bytes 0-99/*", qd::ContentRange{0, 99, std::nullopt}, std::nullopt},
                      ParseCase{"bytes */100", std::nullopt, 100},
                      ParseCase{"bytes 0-99", std::nullopt, std::nullopt},
                      ParseCase{"bytes 0/100", std::nullopt, 100},
                      ParseCase{"bytes 9-3/100", std::nullopt, 100},
                      ParseCase{"bytes 0-100/100", std::nullopt, 100},
                      ParseCase{"bytes -5-9/100", std::nullopt, 100},
                      ParseCase{"items 0-9/100", std::nullopt, std::nullopt},
                      ParseCase{"bytes 0-9/9223372036854775808", std::nullopt, std::nullopt},
                      ParseCase{"bytes 0-9223372036854775806/9223372036854775807",
                                qd::ContentRange{0, 9223372036854775806, 9223372036854775807}, 9223372036854775807},
                      ParseCase{"", std::nullopt, std::nullopt}),
    // The value itself, its other characters as underscores.
    [](const auto& info) {
      std::string name = info.param.value;
      for (char& ch : name) {
        // The cast matters because isalnum is undefined for negative char values. "bytes 0-99/100"
        // becomes "bytes_0_99_100".
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name.empty() ? std::string("Empty") : name;
    });

struct PieceCase {
  const char* name;
  qd::PieceReply reply;
  bool accepted;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of its raw
// bytes.
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class PieceCheckTest : public ::testing::TestWithParam<PieceCase> {};

// An empty verdict means accepted. A refusal must name both the bytes asked for and the status
// received, so that the error text explains itself.
TEST_P(PieceCheckTest, AcceptsExactlyTheAskedBytes) {
  const PieceCase& c = GetParam();
  std::string verdict = qd::checkPiece(ByteRange{100, 199}, 1000, c.reply);
  EXPECT_EQ(verdict.empty(), c.accepted) << verdict;
  if (!c.accepted) {
    EXPECT_NE(verdict.find("asked for bytes 100-199/1000"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("status " + std::to_string(c.reply.status)), std::string::npos) << verdict;
  }
}

// An asterisk as total is accepted because it contradicts nothing, whereas 999 against the
// expected 1000 is refused. A matching header is not enough either: a body of 50 or 101 bytes, or
// status 503, still fails.
INSTANTIATE_TEST_SUITE_P(
    Replies, PieceCheckTest,
    ::testing::Values(PieceCase{"Exact", {206, "bytes 100-199/1000", 100}, true},
                      PieceCase{"AsteriskTotal", {206, "bytes 100-199/*", 100}, true},
                      PieceCase{"WholeFile", {200, std::nullopt, 1000}, false},
                      PieceCase{"NoContentRange", {206, std::nullopt, 100}, false},
                      PieceCase{"Shifted", {206, "bytes 101-200/1000", 100}, false},
                      PieceCase{"OtherTotal", {206, "bytes 100-199/999", 100}, false},
                      PieceCase{"ShortBody", {206, "bytes 100-199/1000", 50}, false},
                      PieceCase{"LongBody", {206, "bytes 100-199/1000", 101}, false},
                      PieceCase{"NoSlash", {206, "bytes 100-199", 100}, false},
                      PieceCase{"ErrorStatus", {503, "bytes 100-199/1000", 100}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RangeLedgerTest, ReverseArrivalsGiveTheSameEndAndDuplicatesCountOnce) {
  // Two full ranges and a third of a single byte, so the ranges differ in size and progress has to
  // count bytes, not ranges.
  long long total = 2 * kRangeSize + 1;
  qd::RangeLedger forward(total), reverse(total);
  ASSERT_EQ(forward.count(), 3u);
  std::vector<double> seen;
  // Starting from the end, progress is first 1 / total, then one full range plus a byte, and
  // reaches exactly 1.0 with range 0.
  for (std::size_t i : {2u, 1u, 0u}) {
    EXPECT_FALSE(reverse.complete());
    EXPECT_TRUE(reverse.markWritten(i));
    seen.push_back(reverse.progress());
  }
  for (std::size_t i : {0u, 1u, 2u}) forward.markWritten(i);
  EXPECT_EQ(seen[0], 1.0 / static_cast<double>(total));
  EXPECT_LT(seen[1], 1.0);
  EXPECT_EQ(seen[2], 1.0);
  EXPECT_TRUE(reverse.complete());
  EXPECT_EQ(reverse.writtenBytes(), total);
  EXPECT_EQ(forward.writtenBytes(), reverse.writtenBytes());
  // A repeated range returns false and adds no bytes, so a piece that arrives twice cannot push
  // the count past the total.
  EXPECT_FALSE(reverse.markWritten(1));
  EXPECT_EQ(reverse.writtenBytes(), total);
}

TEST(RangeLedgerTest, NeverReportsCompleteBeforeEveryRangeIsWritten) {
  qd::RangeLedger ledger(2 * kRangeSize);
  ledger.markWritten(0);
  // Counted twice, range 0 would add up to the full length while range 1 is still missing.
  // Progress must stay at 0.5.
  ledger.markWritten(0);
  EXPECT_FALSE(ledger.complete());
  EXPECT_EQ(ledger.progress(), 0.5);
  // Returns the number of failures noted so far for that range, this one included.
  EXPECT_EQ(ledger.noteFailure(1), 1);
  EXPECT_EQ(ledger.noteFailure(1), 2);
}

// A ledger of a length no disk holds costs nothing to make, and keeps only
// what was written past the first gap.
TEST(RangeLedgerTest, AHugeLengthIsTrackedWithoutPlanningEveryRange) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  qd::RangeLedger ledger(kMax);
  // Roughly 880 billion ranges, far too many to keep an entry for each.
  std::size_t count = ledger.count();
  EXPECT_EQ(static_cast<long long>(count), qd::rangeCount(kMax));
  EXPECT_EQ(ledger.range(count - 1).last, kMax - 1);
  EXPECT_TRUE(ledger.markWritten(count - 1));
  EXPECT_TRUE(ledger.written(count - 1));
  EXPECT_FALSE(ledger.written(count - 2));
  EXPECT_FALSE(ledger.markWritten(count));  // past the plan: not a range
  EXPECT_FALSE(ledger.complete());
  // One range written out of that many is a tiny fraction, yet progress must still be a sensible
  // number below one.
  EXPECT_LT(ledger.progress(), 1e-6);
}

TEST(RangeLedgerTest, ArrivalsOutOfOrderCompleteOnlyWhenTheGapsClose) {
  qd::RangeLedger ledger(5 * kRangeSize);
  // Leaves gaps at 0 and 2. Writing 0 joins up with 1 but not with 3 and 4, so the ledger
  // completes only once 2 arrives.
  for (std::size_t i : {3u, 1u, 4u}) EXPECT_TRUE(ledger.markWritten(i));
  EXPECT_FALSE(ledger.complete());
  EXPECT_FALSE(ledger.written(0));
  EXPECT_FALSE(ledger.written(2));
  EXPECT_TRUE(ledger.markWritten(0));
  // Range 1 was written before the gap ahead of it closed, and must still be known as a duplicate
  // afterwards.
  EXPECT_FALSE(ledger.markWritten(1));
  EXPECT_FALSE(ledger.complete());
  EXPECT_TRUE(ledger.markWritten(2));
  EXPECT_TRUE(ledger.complete());
  EXPECT_EQ(ledger.writtenBytes(), 5 * kRangeSize);
}

// With no ranges to wait for, complete holds from the start, and progress must be 1.0 although
// zero bytes out of zero has no quotient.
TEST(RangeLedgerTest, AnEmptyFileIsCompleteAtOnce) {
  qd::RangeLedger ledger(0);
  EXPECT_EQ(ledger.count(), 0u);
  EXPECT_TRUE(ledger.complete());
  EXPECT_EQ(ledger.progress(), 1.0);
}

}  // namespace
