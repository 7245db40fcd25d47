// Media time arithmetic: exact where the timescales allow it, ordered across the
// kinds of time, and laid out for sends the way hooks expect.
#include <gtest/gtest.h>

#include <cmath>

#include "av/CoreMedia.h"

namespace {

// The tests compare CMTime and CMTimeRange functions with values worked out by hand, using neither
// files nor shared state. A table of operand pairs feeds one parameterised test, which checks sum
// and difference through expectSameTime. Plain tests cover rounding, ordering, conversion, ranges
// and the memory layout.
struct SumCase {
  const char* name;
  CMTime a, b;
  /// Expected sum and difference as value/timescale; timescale 0 means "not a number".
  CMTime sum, difference;
};

void PrintTo(const SumCase& c, std::ostream* os) { *os << c.name; }

class TimeArithmetic : public ::testing::TestWithParam<SumCase> {};

// For numeric times value and timescale must match as they stand, so 14/20 would not pass for
// 7/10. For other times only the flags count, and the rounding flag is masked out of the result.
void expectSameTime(CMTime got, CMTime want) {
  if (!CMTimeIsNumeric(want)) {
    EXPECT_EQ(got.flags & ~kCMTimeFlags_HasBeenRounded, want.flags) << "flags";
    return;
  }
  EXPECT_TRUE(CMTimeIsNumeric(got));
  EXPECT_EQ(got.value, want.value);
  EXPECT_EQ(got.timescale, want.timescale);
}

TEST_P(TimeArithmetic, AddsAndSubtracts) {
  const SumCase& c = GetParam();
  {
    // The trace lasts until its block closes, so a failure is labelled with the operation it came
    // from.
    SCOPED_TRACE("sum");
    expectSameTime(CMTimeAdd(c.a, c.b), c.sum);
  }
  {
    SCOPED_TRACE("difference");
    expectSameTime(CMTimeSubtract(c.a, c.b), c.difference);
  }
}

// The valid flag belongs here too: without it the time would count as invalid, which sorts after
// indefinite.
constexpr CMTime kIndefinite{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};

// Unequal timescales meet at their least common multiple. For 30000 and 44100 that is 4410000,
// which gives the factors 147 and 100: 3003/30000 becomes 441441, 1024/44100 becomes 102400, the
// sum is 543841 and the difference 339041.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeArithmetic,
    ::testing::Values(
        SumCase{"SameTimescale", CMTimeMake(3, 10), CMTimeMake(4, 10), CMTimeMake(7, 10), CMTimeMake(-1, 10)},
        SumCase{"CommonMultiple", CMTimeMake(1, 2), CMTimeMake(1, 3), CMTimeMake(5, 6), CMTimeMake(1, 6)},
        SumCase{"VideoAndAudioClocks", CMTimeMake(3003, 30000), CMTimeMake(1024, 44100),
                CMTimeMake(3003 * 147 + 1024 * 100, 4410000), CMTimeMake(3003 * 147 - 1024 * 100, 4410000)},
        SumCase{"WithInfinity", CMTimeMake(5, 1), kCMTimePositiveInfinity, kCMTimePositiveInfinity,
                kCMTimeNegativeInfinity},
        SumCase{"InfinitiesCancelToIndefinite", kCMTimePositiveInfinity, kCMTimeNegativeInfinity, kIndefinite,
                kCMTimePositiveInfinity},
        SumCase{"InvalidSpoilsEverything", kCMTimeInvalid, CMTimeMake(1, 1), kCMTimeInvalid, kCMTimeInvalid}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimeArithmetic, RoundsOnlyWhenNoCommonTimescaleFits) {
  // Two different primes share no multiple smaller than their product, about 4.6e18, while a
  // timescale is a 32-bit integer. The exact sum cannot be represented, so the result must carry
  // the rounding flag.
  const CMTime a = CMTimeMake(1, 2147483629);  // a prime near the limit
  const CMTime b = CMTimeMake(1, 2147483587);  // another
  const CMTime sum = CMTimeAdd(a, b);
  EXPECT_TRUE(sum.flags & kCMTimeFlags_HasBeenRounded);
  EXPECT_NEAR(CMTimeGetSeconds(sum), 2.0 / 2147483600.0, 1e-15);
  EXPECT_FALSE(CMTimeAdd(CMTimeMake(1, 2), CMTimeMake(1, 3)).flags & kCMTimeFlags_HasBeenRounded);
}

TEST(TimeOrder, RunsFromMinusInfinityThroughNumbersToInvalid) {
  // Listed in ascending order, so the positions give the expected answer. All 64 pairs are
  // compared, in both directions and each entry with itself; even invalid equals invalid.
  const CMTime ordered[] = {kCMTimeNegativeInfinity, CMTimeMake(-1, 1), kCMTimeZero, CMTimeMake(1, 3),
                            CMTimeMake(1, 2), kCMTimePositiveInfinity, kIndefinite, kCMTimeInvalid};
  const int n = sizeof ordered / sizeof ordered[0];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      EXPECT_EQ(CMTimeCompare(ordered[i], ordered[j]), i < j ? -1 : i > j ? 1 : 0) << i << " vs " << j;
  EXPECT_EQ(CMTimeCompare(CMTimeMake(1, 2), CMTimeMake(50, 100)), 0) << "equal instants at other scales";
}

TEST(TimeValues, MakeConvertAndReadSeconds) {
  EXPECT_FALSE(CMTimeIsValid(CMTimeMake(1, 0)));
  EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeMake(213, 1)), 213.0);
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
  EXPECT_TRUE(std::isinf(CMTimeGetSeconds(kCMTimePositiveInfinity)));
  // 1/3 s is 333.33 thousandths. The value becomes 333 and the flag records the lost fraction.
  const CMTime third = CMTimeConvertScale(CMTimeMake(1, 3), 1000);
  EXPECT_EQ(third.value, 333);
  EXPECT_TRUE(third.flags & kCMTimeFlags_HasBeenRounded);
  EXPECT_EQ(CMTimeMakeWithSeconds(2.5, 600).value, 1500);
}

TEST(TimeRanges, EndIntersectAndContain) {
  const CMTimeRange a = CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(4, 1));  // [1, 5)
  const CMTimeRange b = CMTimeRangeMake(CMTimeMake(3, 1), CMTimeMake(10, 1));  // [3, 13)
  EXPECT_EQ(CMTimeCompare(CMTimeRangeGetEnd(a), CMTimeMake(5, 1)), 0);
  const CMTimeRange both = CMTimeRangeGetIntersection(a, b);
  EXPECT_EQ(CMTimeCompare(both.start, CMTimeMake(3, 1)), 0);
  EXPECT_EQ(CMTimeCompare(both.duration, CMTimeMake(2, 1)), 0);
  // [1, 5) and [7, 8) do not meet, and the intersection comes back empty.
  EXPECT_TRUE(CMTimeRangeIsEmpty(CMTimeRangeGetIntersection(a, CMTimeRangeMake(CMTimeMake(7, 1), CMTimeMake(1, 1)))));
  EXPECT_TRUE(CMTimeRangeContainsTime(a, CMTimeMake(1, 1)));
  EXPECT_FALSE(CMTimeRangeContainsTime(a, CMTimeMake(5, 1))) << "the end is outside";
  // A negative length makes a range invalid, whereas an infinite one is allowed.
  EXPECT_FALSE(CMTimeRangeIsValid(CMTimeRangeMake(kCMTimeZero, CMTimeMake(-1, 1))));
  EXPECT_TRUE(CMTimeRangeIsValid(CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity)));
}

// Hooks and senders compare these letters; a struct laid out differently would
// pass garbage through every send that carries a time.
TEST(TimeEncodings, MatchThePlatformsLayout) {
  EXPECT_STREQ(rt::encodingOf<CMTime>, "{CMTime=qiIq}");
  EXPECT_STREQ(rt::encodingOf<CMTimeRange>, "{CMTimeRange={CMTime=qiIq}{CMTime=qiIq}}");
  EXPECT_EQ(sizeof(CMTime), 24u);
  EXPECT_EQ(sizeof(CMTimeRange), 48u);
}

}  // namespace
