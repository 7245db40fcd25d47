// Media time as the platform counts it: a CMTime is value/timescale seconds, plus
// flags that mark it valid, infinite or indefinite; a CMTimeRange is a start and a
// duration. Times keep the timescale they were made with, so a time taken from a
// file travels without rounding; arithmetic picks a common timescale and sets
// kCMTimeFlags_HasBeenRounded only when it had to round.
//
//   CMTimeRange firstMinute = CMTimeRangeMake(kCMTimeZero, CMTimeMake(60, 1));
//   double end = CMTimeGetSeconds(CMTimeRangeGetEnd(firstMinute));   // 60.0
//
// Both are plain structs that travel through sends by value, encoded
// "{CMTime=qiIq}" and "{CMTimeRange={CMTime=qiIq}{CMTime=qiIq}}".
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <cstdint>

#include "runtime/Encoding.h"

using CMTimeValue = int64_t;
using CMTimeScale = int32_t;
using CMTimeEpoch = int64_t;
using CMTimeFlags = uint32_t;
/// A track's identifier within its asset; 0 is no track (and "pick one" where asked).
using CMPersistentTrackID = int32_t;
inline constexpr CMPersistentTrackID kCMPersistentTrackID_Invalid = 0;

inline constexpr CMTimeFlags kCMTimeFlags_Valid = 1u << 0;
inline constexpr CMTimeFlags kCMTimeFlags_HasBeenRounded = 1u << 1;
inline constexpr CMTimeFlags kCMTimeFlags_PositiveInfinity = 1u << 2;
inline constexpr CMTimeFlags kCMTimeFlags_NegativeInfinity = 1u << 3;
inline constexpr CMTimeFlags kCMTimeFlags_Indefinite = 1u << 4;

struct CMTime {
  /// Count of 1/timescale-second ticks.
  CMTimeValue value;
  /// Ticks per second; a valid time has a positive timescale.
  CMTimeScale timescale;
  /// kCMTimeFlags_* bits; without kCMTimeFlags_Valid the time is invalid.
  CMTimeFlags flags;
  /// Distinguishes loops of one timeline; times of different epochs never mix.
  CMTimeEpoch epoch;
};

struct CMTimeRange {
  CMTime start;
  CMTime duration;
};

namespace rt {
template <>
struct Encode<CMTime, void> {
  static constexpr const char* value = "{CMTime=qiIq}";
};
template <>
struct Encode<CMTimeRange, void> {
  static constexpr const char* value = "{CMTimeRange={CMTime=qiIq}{CMTime=qiIq}}";
};
}  // namespace rt

inline constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimeInvalid{0, 0, 0, 0};
inline constexpr CMTime kCMTimePositiveInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
inline constexpr CMTime kCMTimeNegativeInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};
inline constexpr CMTimeRange kCMTimeRangeZero{kCMTimeZero, kCMTimeZero};
inline constexpr CMTimeRange kCMTimeRangeInvalid{kCMTimeInvalid, kCMTimeInvalid};

/// value/timescale seconds; a timescale <= 0 gives an invalid time.
CMTime CMTimeMake(int64_t value, int32_t timescale);
/// The time nearest to `seconds` at `preferredTimescale`.
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);
CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);

/// Seconds; NaN for an invalid or indefinite time, +/-infinity for the infinities.
double CMTimeGetSeconds(CMTime time);

bool CMTimeIsValid(CMTime time);
bool CMTimeIsNumeric(CMTime time);  ///< valid, finite and definite
bool CMTimeIsPositiveInfinity(CMTime time);
bool CMTimeRangeIsValid(CMTimeRange range);  ///< both times valid, duration numeric-or-+inf and >= 0
bool CMTimeRangeIsEmpty(CMTimeRange range);  ///< valid with a zero duration

/// -1, 0 or 1. Invalid times equal each other and follow every valid time;
/// -inf < every number < +inf; indefinite sits between +inf and invalid.
int32_t CMTimeCompare(CMTime a, CMTime b);
/// Sums and differences at a common timescale (the least common multiple when
/// it fits, else the larger one with rounding). Anything with an invalid time
/// is invalid; inf + -inf is indefinite.
CMTime CMTimeAdd(CMTime a, CMTime b);
CMTime CMTimeSubtract(CMTime a, CMTime b);
CMTime CMTimeMinimum(CMTime a, CMTime b);
CMTime CMTimeMaximum(CMTime a, CMTime b);
/// The same instant at another timescale, rounded to nearest.
CMTime CMTimeConvertScale(CMTime time, int32_t timescale);

CMTime CMTimeRangeGetEnd(CMTimeRange range);
/// The part of `range` that also lies in `other`; kCMTimeRangeZero where they do not meet.
CMTimeRange CMTimeRangeGetIntersection(CMTimeRange range, CMTimeRange other);
bool CMTimeRangeContainsTime(CMTimeRange range, CMTime time);
