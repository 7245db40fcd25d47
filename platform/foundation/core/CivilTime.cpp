/*
 * Converts dates to day numbers and back in integer arithmetic, and derives weekdays and month
 * lengths from the same numbers. Floor division keeps results right for days before 1970 and for
 * negative years.
 */
#include "CivilTime.h"

namespace fdn {

// Day-number conversions use 400-year eras that start on March 1st, so that
// the leap day falls at the end of each era year.

std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // January and February count with the year before. For 2000-03-01 the era is 5 and doe is 0,
  // giving 5 * 146097 - 719468 = 11017.
  std::int64_t y = month <= 2 ? year - 1 : year;
  std::int64_t era = floorDiv(y, 400);
  std::int64_t yoe = y - era * 400;                                   // [0, 399]
  std::int64_t mp = (month + 9) % 12;                                 // March = 0
  std::int64_t doy = (153 * mp + 2) / 5 + day - 1;                    // [0, 365]
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;           // [0, 146096]
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
  std::int64_t z = days + 719468;
  std::int64_t era = floorDiv(z, 146097);
  std::int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing: the era's last day, 146096, becomes 145999 and gives
  // year 399, where a plain division by 365 would give 400.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{year, month, day};
}

int weekdayFromDays(std::int64_t days) {
  // 1970-01-01 was a Thursday.
  std::int64_t shifted = days + 4;
  return static_cast<int>(shifted - floorDiv(shifted, 7) * 7);
}

int daysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  return kDays[(month - 1) % 12];
}

}  // namespace fdn
