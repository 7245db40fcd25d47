// Formats an instant with a Unicode date pattern in a time zone, through
// ICU's date formatter in the device's default locale (en_US: English month
// and weekday names, AM/PM) and the Gregorian calendar.
//
//   auto zone = fdn::TimeZone::named("America/New_York");
//   fdn::formatDate(now, "YYYYMMddHHmmss", *zone);   // "20270101093005"
//
// Every pattern letter of ICU's SimpleDateFormat is understood (y, Y, M, d,
// E, H, h, m, s, S, Z, z, ...); text in single quotes is literal and '' is one
// quote; a letter ICU has no field for prints nothing.
//
// "Y" is the week-based year: the week containing the instant, running from
// firstWeekday, belongs to the year whose first week it is or follows; week 1
// is the first week with at least minimalDays days in January. The device's
// locale, en_US, counts weeks from Sunday with 1 minimal day, so Y moves to
// the next year on the Sunday of the week that holds January 1st (Sunday
// 2026-12-27 formats as "2027"); ISO 8601 (Monday, 4 days) is available for
// other callers.
//
// Thread-safety: reentrant; shares nothing but the immutable TimeZone.
#pragma once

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

/// Formats secondsSince1970 (fractions allowed; NaN counts as 0 and values
/// beyond +-1e12 s are clamped there). A pattern ICU refuses gives "".
std::string formatDate(double secondsSince1970, std::string_view pattern, const TimeZone& zone,
                       WeekRule rule = kWeekRuleEnUS);

}  // namespace fdn
