// Media time as a rational number of seconds, the way containers count it.
//
// A Time is value/timescale seconds (value 3003, timescale 30000 is 0.1001 s), so
// times taken from a source file travel through the engine without rounding.
// Time::infinity() stands for "to the end of the source" in a range.
//
//   av::TimeRange whole{av::Time::zero(), av::Time::infinity()};
//   av::TimeRange firstTwoSeconds{av::Time{0, 1}, av::Time{2, 1}};
//
// Thread-safety: plain values.
#pragma once

#include <cstdint>
#include <limits>

namespace av {

struct Time {
  /// Count of 1/timescale-second ticks.
  int64_t value = 0;
  /// Ticks per second; a Time with timescale <= 0 is invalid.
  int32_t timescale = 1;

  static constexpr Time zero() { return Time{0, 1}; }
  /// Later than any real time: a duration reaching to the end of the source.
  static constexpr Time infinity() { return Time{std::numeric_limits<int64_t>::max(), 1}; }
  static constexpr Time fromSeconds(double s, int32_t timescale = 90000) {
    return Time{static_cast<int64_t>(s * timescale + (s < 0 ? -0.5 : 0.5)), timescale};
  }

  constexpr bool isValid() const { return timescale > 0; }
  constexpr bool isInfinite() const { return value == std::numeric_limits<int64_t>::max(); }
  constexpr double seconds() const {
    return isInfinite() ? std::numeric_limits<double>::infinity()
                        : static_cast<double>(value) / timescale;
  }
};

struct TimeRange {
  /// First instant of the range.
  Time start;
  /// Length of the range; Time::infinity() reaches to the end of the source.
  Time duration;
};

}  // namespace av
