// Formats an instant with a Unicode date pattern in a time zone, in the
// device's default locale (en_US: English month and weekday names, AM/PM).
//
//   auto zone = fdn::TimeZone::named("America/New_York");
//   fdn::formatDate(now, "YYYYMMddHHmmss", *zone);   // "20270101093005"
//
// Pattern letters (a run of one letter is one field; its length picks the form):
//   y      calendar year: y "2026", yy "26", yyy.. zero-padded to the run length
//   Y      week-based year, same forms as y (see WeekRule)
//   M      month: M "1", MM "01", MMM "Jan", MMMM "January", MMMMM "J"
//   d      day of month: d "5", dd "05";  D day of year (D "5", DDD "005")
//   E      weekday: E..EEE "Sun", EEEE "Sunday", EEEEE "S"
//   w      week of the week-based year: w "1", ww "01"
//   a      "AM" / "PM"
//   H 0-23, h 1-12, k 1-24, K 0-11; doubled they pad to two digits
//   m, s   minute, second; doubled they pad to two digits
//   S      fraction of a second, truncated to the run length (SSS = ms)
//   Z      Z..ZZZ "-0800", ZZZZ "GMT-08:00", ZZZZZ "-08:00" (or "Z" at UTC)
//   z      the zone's abbreviation ("PST")
//   'text' literal text; '' is one single quote, inside or outside quotes.
// Other letters are copied as they are; all other characters are literal.
//
// The week-based year (Y, w): the week containing the instant, running from
// firstWeekday, belongs to the year whose first week it is or follows. Week 1
// is the first week with at least minimalDays days in January. The device's
// locale, en_US, counts weeks from Sunday with 1 minimal day, so Y moves to
// the next year on the Sunday of the week that holds January 1st (Sunday
// 2026-12-27 formats as "2027"); ISO 8601 (Monday, 4 days) is available for
// other callers.
//
// Thread-safety: reentrant; shares nothing but the immutable TimeZone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "TimeZone.h"

namespace fdn {

struct WeekRule {
  int firstWeekday = 1;  ///< 1 = Sunday .. 7 = Saturday
  int minimalDays = 1;   ///< 1..7 days of the year that week 1 must hold
};

inline constexpr WeekRule kWeekRuleEnUS{1, 1};
inline constexpr WeekRule kWeekRuleIso8601{2, 4};

struct WeekDate {
  std::int64_t weekYear = 0;
  int week = 1;  ///< 1..53
};

/// The week-based year and week of a day number (days since 1970-01-01).
WeekDate weekDateOf(std::int64_t days, WeekRule rule);

/// Formats secondsSince1970 (fractions allowed; NaN counts as 0 and values
/// beyond +-1e12 s are clamped there).
std::string formatDate(double secondsSince1970, std::string_view pattern, const TimeZone& zone,
                       WeekRule rule = kWeekRuleEnUS);

}  // namespace fdn
