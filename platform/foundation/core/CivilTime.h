// Proleptic Gregorian calendar arithmetic on day numbers (days since
// 1970-01-01), valid far beyond any date a device shows.
//
// Thread-safety: pure functions.
#pragma once

#include <cstdint>

namespace fdn {

struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;  ///< 1..12
  int day = 1;    ///< 1..31
};

/// Floor division (rounds toward negative infinity); b > 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

constexpr bool isLeapYear(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int daysInMonth(std::int64_t year, int month);

/// Day number of a date; month 1..12, day 1..31.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
CivilDate civilFromDays(std::int64_t days);

/// 0 = Sunday .. 6 = Saturday.
int weekdayFromDays(std::int64_t days);

}  // namespace fdn
