// A POSIX TZ rule string such as "CET-1CEST,M3.5.0,M10.5.0/3": a standard
// time, optionally a daylight time and the yearly dates on which it starts
// and ends. Time-zone files carry one as the rule for all times after their
// last listed transition.
//
// Supported: names alphabetic or <quoted>; offsets [+-]hh[:mm[:ss]] (west of
// Greenwich positive, as POSIX has it); dates Jn, n and Mm.w.d; transition
// times [+-]hh[:mm[:ss]] up to 167 hours; a daylight time without dates uses
// the second Sunday of March to the first Sunday of November.
//
// Thread-safety: immutable after parse(); safe to share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fdn {

/// The local time in force at an instant.
struct LocalTimeType {
  std::int32_t utcOffset = 0;  ///< Seconds east of UTC.
  bool isDst = false;
  std::string abbreviation;    ///< e.g. "CEST"; may be empty.
};

class PosixTzRule {
 public:
  /// nullopt when text is not a rule string.
  static std::optional<PosixTzRule> parse(std::string_view text);

  LocalTimeType at(std::int64_t unixSeconds) const;

  /// One yearly change: the day it falls on and the local time of day.
  struct Change {
    enum class Kind { JulianNoLeap, ZeroBased, MonthWeekDay } kind = Kind::MonthWeekDay;
    int day = 0;      ///< Jn: 1..365; n: 0..365; M: weekday 0 (Sunday)..6
    int week = 1;     ///< M only: 1..5, 5 meaning the last
    int month = 1;    ///< M only: 1..12
    std::int32_t secondsOfDay = 7200;
  };

 private:
  std::int64_t changeInstant(const Change& change, std::int64_t year, std::int32_t offsetBefore) const;

  LocalTimeType standard_;
  std::optional<LocalTimeType> daylight_;
  Change start_;
  Change end_;
};

}  // namespace fdn
