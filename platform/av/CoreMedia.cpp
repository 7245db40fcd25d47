/*
 * Does arithmetic and comparison on times held as a tick count over a timescale. The functions
 * deal with invalid, indefinite and infinite times first, because those constants carry a
 * timescale of 0 and have no meaningful tick count. Numbers are then worked out in 128 bits and
 * narrowed by fromWide. The range functions build on CMTimeAdd and CMTimeCompare, so an infinite
 * duration follows the same rules there.
 */
#include "av/CoreMedia.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using Wide = __int128;

// The answer for sums that have none, such as opposite infinities.
constexpr CMTime kIndefinite{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};

bool isPosInf(CMTime t) { return CMTimeIsValid(t) && (t.flags & kCMTimeFlags_PositiveInfinity); }
bool isNegInf(CMTime t) { return CMTimeIsValid(t) && (t.flags & kCMTimeFlags_NegativeInfinity); }
bool isIndefinite(CMTime t) { return CMTimeIsValid(t) && (t.flags & kCMTimeFlags_Indefinite); }

// Order of the kinds of time: -inf, numbers, +inf, indefinite, invalid.
int rank(CMTime t) {
  if (!CMTimeIsValid(t)) return 4;
  if (isIndefinite(t)) return 3;
  if (isPosInf(t)) return 2;
  if (isNegInf(t)) return 0;
  return 1;
}

// A wide value as a time, saturating to an infinity when it leaves 64 bits.
CMTime fromWide(Wide value, int32_t timescale, CMTimeFlags extra, int64_t epoch) {
  // An infinity returned here drops the timescale, the epoch and the extra flags.
  if (value > std::numeric_limits<int64_t>::max()) return kCMTimePositiveInfinity;
  if (value < std::numeric_limits<int64_t>::min()) return kCMTimeNegativeInfinity;
  return CMTime{static_cast<int64_t>(value), timescale, kCMTimeFlags_Valid | extra, epoch};
}

// value * to / from, rounded to nearest (halves away from zero); `rounded` tells
// whether anything was lost.
Wide rescale(Wide value, int32_t from, int32_t to, bool& rounded) {
  // A 64-bit value times a 32-bit timescale stays far below 128 bits, so the product cannot
  // overflow.
  const Wide scaled = value * to;
  Wide q = scaled / from;
  const Wide r = scaled % from;
  rounded = r != 0;
  // The remainder takes the sign of the dividend, so its magnitude is compared. From timescale 2
  // to 1, 5 gives quotient 2 and remainder 1 and becomes 3; -5 becomes -3. `from` must be
  // positive.
  if (2 * (r < 0 ? -r : r) >= from) q += scaled < 0 ? -1 : 1;
  return q;
}

CMTime negate(CMTime t) {
  if (isPosInf(t)) return kCMTimeNegativeInfinity;
  if (isNegInf(t)) return kCMTimePositiveInfinity;
  if (CMTimeIsNumeric(t)) t.value = -t.value;
  return t;
}

}  // namespace

CMTime CMTimeMake(int64_t value, int32_t timescale) {
  if (timescale <= 0) return kCMTimeInvalid;
  return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale) {
  if (std::isnan(seconds) || preferredTimescale <= 0) return kCMTimeInvalid;
  if (std::isinf(seconds)) return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
  const double ticks = std::round(seconds * preferredTimescale);
  // The bound lies just under 2^63, about 9.22e18. Casting a double beyond the int64_t range would
  // be undefined.
  if (ticks >= 9.2e18) return kCMTimePositiveInfinity;
  if (ticks <= -9.2e18) return kCMTimeNegativeInfinity;
  // 0.25 s at timescale 10 is 2.5 ticks, stored as 3 and flagged; at timescale 100 it is exactly
  // 25 and not flagged.
  const CMTimeFlags rounded = ticks != seconds * preferredTimescale ? kCMTimeFlags_HasBeenRounded : 0;
  return CMTime{static_cast<int64_t>(ticks), preferredTimescale, kCMTimeFlags_Valid | rounded, 0};
}

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) { return CMTimeRange{start, duration}; }

double CMTimeGetSeconds(CMTime time) {
  if (!CMTimeIsValid(time) || isIndefinite(time)) return std::numeric_limits<double>::quiet_NaN();
  if (isPosInf(time)) return std::numeric_limits<double>::infinity();
  if (isNegInf(time)) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(time.value) / time.timescale;
}

bool CMTimeIsValid(CMTime time) { return (time.flags & kCMTimeFlags_Valid) != 0; }

bool CMTimeIsNumeric(CMTime time) {
  constexpr CMTimeFlags kNotANumber =
      kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite;
  return CMTimeIsValid(time) && !(time.flags & kNotANumber) && time.timescale > 0;
}

bool CMTimeIsPositiveInfinity(CMTime time) { return isPosInf(time); }

bool CMTimeRangeIsValid(CMTimeRange range) {
  if (!CMTimeIsNumeric(range.start)) return false;
  // Tested on its own because an infinity is not numeric and would fail the next line.
  if (isPosInf(range.duration)) return true;
  return CMTimeIsNumeric(range.duration) && range.duration.value >= 0 && range.duration.epoch == 0;
}

bool CMTimeRangeIsEmpty(CMTimeRange range) {
  // False for an invalid range too, so validity has to be tested separately.
  return CMTimeRangeIsValid(range) && CMTimeIsNumeric(range.duration) && range.duration.value == 0;
}

int32_t CMTimeCompare(CMTime a, CMTime b) {
  const int ra = rank(a), rb = rank(b);
  // Different kinds are ordered by rank alone, and two non-numbers of one kind are equal. Only a
  // pair of numbers goes further, where the epoch outweighs the value.
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra != 1) return 0;
  if (a.epoch != b.epoch) return a.epoch < b.epoch ? -1 : 1;
  // Cross-multiplying avoids division and its rounding: 1/3 against 333/1000 compares 1000 with
  // 999, so 1/3 is later. The order holds because timescales are positive.
  const Wide left = static_cast<Wide>(a.value) * b.timescale;
  const Wide right = static_cast<Wide>(b.value) * a.timescale;
  return left < right ? -1 : left > right ? 1 : 0;
}

CMTime CMTimeAdd(CMTime a, CMTime b) {
  if (!CMTimeIsValid(a) || !CMTimeIsValid(b)) return kCMTimeInvalid;
  if (isIndefinite(a) || isIndefinite(b)) return kIndefinite;
  // Has to precede the single-infinity tests, which would otherwise answer +inf for +inf plus
  // -inf.
  if ((isPosInf(a) && isNegInf(b)) || (isNegInf(a) && isPosInf(b))) return kIndefinite;
  if (isPosInf(a) || isPosInf(b)) return kCMTimePositiveInfinity;
  if (isNegInf(a) || isNegInf(b)) return kCMTimeNegativeInfinity;
  if (a.epoch != b.epoch) return kCMTimeInvalid;
  // A sum is no more exact than its operands, so the rounded mark of either one stays.
  const CMTimeFlags carried = (a.flags | b.flags) & kCMTimeFlags_HasBeenRounded;
  if (a.timescale == b.timescale)
    return fromWide(static_cast<Wide>(a.value) + b.value, a.timescale, carried, a.epoch);
  // 1/24 + 1/30 has the common timescale 120 and gives 5 + 4 = 9 ticks, with no rounding.
  const int64_t lcm = std::lcm<int64_t, int64_t>(a.timescale, b.timescale);
  // When the larger timescale is used instead, the operand that already has it converts exactly,
  // so only the other one can round, by half a tick at most.
  const int32_t scale = lcm <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(lcm)
                                                                   : std::max(a.timescale, b.timescale);
  bool roundedA = false, roundedB = false;
  const Wide sum = rescale(a.value, a.timescale, scale, roundedA) + rescale(b.value, b.timescale, scale, roundedB);
  const CMTimeFlags rounded = roundedA || roundedB ? kCMTimeFlags_HasBeenRounded : 0;
  return fromWide(sum, scale, carried | rounded, a.epoch);
}

// Flipping infinities as well makes +inf minus +inf a sum of opposite infinities, so it comes out
// indefinite.
CMTime CMTimeSubtract(CMTime a, CMTime b) { return CMTimeAdd(a, negate(b)); }

// On a tie `a` is returned with its own timescale. An invalid time ranks last, so a valid one wins
// here but loses in CMTimeMaximum.
CMTime CMTimeMinimum(CMTime a, CMTime b) { return CMTimeCompare(a, b) <= 0 ? a : b; }

CMTime CMTimeMaximum(CMTime a, CMTime b) { return CMTimeCompare(a, b) >= 0 ? a : b; }

CMTime CMTimeConvertScale(CMTime time, int32_t timescale) {
  if (timescale <= 0) return kCMTimeInvalid;
  if (!CMTimeIsNumeric(time) || time.timescale == timescale) return time;
  bool rounded = false;
  const Wide value = rescale(time.value, time.timescale, timescale, rounded);
  const CMTimeFlags flags = (time.flags & kCMTimeFlags_HasBeenRounded) | (rounded ? kCMTimeFlags_HasBeenRounded : 0);
  // 1/3 at timescale 600 is exactly 200; at 1000 it becomes 333 and is flagged.
  return fromWide(value, timescale, flags, time.epoch);
}

CMTime CMTimeRangeGetEnd(CMTimeRange range) { return CMTimeAdd(range.start, range.duration); }

CMTimeRange CMTimeRangeGetIntersection(CMTimeRange range, CMTimeRange other) {
  if (!CMTimeRangeIsValid(range) || !CMTimeRangeIsValid(other)) return kCMTimeRangeInvalid;
  const CMTime start = CMTimeMaximum(range.start, other.start);
  const CMTime end = CMTimeMinimum(CMTimeRangeGetEnd(range), CMTimeRangeGetEnd(other));
  // Ranges that only touch share no instant: [0, 5) and [5, 10) give the zero range, which
  // CMTimeRangeIsEmpty recognises, unlike the invalid range returned above.
  if (CMTimeCompare(end, start) <= 0) return kCMTimeRangeZero;
  return CMTimeRange{start, CMTimeSubtract(end, start)};
}

bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time) {
  // The end is left out, so of two adjoining ranges only the later one contains the time where
  // they meet. A range of zero duration contains nothing.
  return CMTimeRangeIsValid(range) && CMTimeCompare(range.start, time) <= 0 &&
         CMTimeCompare(time, CMTimeRangeGetEnd(range)) < 0;
}
