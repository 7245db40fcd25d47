#include "DateFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "CivilTime.h"

namespace fdn {
namespace {

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

/// The broken-down local time that the fields are read from.
struct Fields {
  CivilDate date;
  std::int64_t days = 0;  ///< Local day number.
  int hour = 0, minute = 0, second = 0;
  std::int64_t micros = 0;  ///< 0..999999
  LocalTimeType zone;
  WeekRule rule;
};

std::string padded(std::int64_t value, std::size_t width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

std::string year(std::int64_t y, std::size_t n) {
  if (n == 2) return padded(((y % 100) + 100) % 100, 2);
  return padded(y, n);
}

std::string textForm(const char* name, std::size_t n) {
  std::string full(name);
  if (n == 4) return full;
  if (n >= 5) return full.substr(0, 1);
  return full.substr(0, 3);
}

std::string offset(std::int32_t utcOffset, std::size_t n) {
  if (n == 5 && utcOffset == 0) return "Z";
  char sign = utcOffset < 0 ? '-' : '+';
  int abs = std::abs(utcOffset);
  std::string hh = padded(abs / 3600, 2), mm = padded(abs / 60 % 60, 2);
  if (n == 4) return utcOffset == 0 ? "GMT" : std::string("GMT") + sign + hh + ":" + mm;
  if (n == 5) return sign + hh + ":" + mm;
  return sign + hh + mm;
}

std::string fraction(std::int64_t micros, std::size_t n) {
  std::string digits = padded(micros, 6);
  if (n <= 6) return digits.substr(0, n);
  return digits + std::string(n - 6, '0');
}

std::string field(char letter, std::size_t n, const Fields& f) {
  switch (letter) {
    case 'y': return year(f.date.year, n);
    case 'Y': return year(weekDateOf(f.days, f.rule).weekYear, n);
    case 'M':
      if (n >= 3) return textForm(kMonths[f.date.month - 1], n);
      return padded(f.date.month, n);
    case 'd': return padded(f.date.day, n);
    case 'D': return padded(f.days - daysFromCivil(f.date.year, 1, 1) + 1, n);
    case 'E': return textForm(kWeekdays[weekdayFromDays(f.days)], n < 4 ? 3 : n);
    case 'w': return padded(weekDateOf(f.days, f.rule).week, n);
    case 'a': return f.hour < 12 ? "AM" : "PM";
    case 'H': return padded(f.hour, n);
    case 'h': return padded(f.hour % 12 == 0 ? 12 : f.hour % 12, n);
    case 'k': return padded(f.hour == 0 ? 24 : f.hour, n);
    case 'K': return padded(f.hour % 12, n);
    case 'm': return padded(f.minute, n);
    case 's': return padded(f.second, n);
    case 'S': return fraction(f.micros, n);
    case 'Z': return offset(f.zone.utcOffset, n);
    case 'z': return f.zone.abbreviation.empty() ? offset(f.zone.utcOffset, 4) : f.zone.abbreviation;
    default: return std::string(n, letter);
  }
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// Appends a quoted section starting after its opening quote; returns the
/// index after the closing quote (or the end, for an unclosed quote).
std::size_t quoted(std::string_view pattern, std::size_t i, std::string& out) {
  while (i < pattern.size()) {
    if (pattern[i] == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      return i + 1;
    }
    out += pattern[i++];
  }
  return i;
}

Fields fieldsAt(double seconds, const TimeZone& tz, WeekRule rule) {
  if (std::isnan(seconds)) seconds = 0;
  seconds = std::fmax(-1e12, std::fmin(1e12, seconds));
  auto totalMicros = static_cast<std::int64_t>(std::floor(seconds * 1e6 + 0.5));
  std::int64_t whole = floorDiv(totalMicros, 1000000);
  Fields f;
  f.micros = totalMicros - whole * 1000000;
  f.zone = tz.at(whole);
  f.rule = rule;
  std::int64_t local = whole + f.zone.utcOffset;
  f.days = floorDiv(local, 86400);
  std::int64_t secondOfDay = local - f.days * 86400;
  f.date = civilFromDays(f.days);
  f.hour = static_cast<int>(secondOfDay / 3600);
  f.minute = static_cast<int>(secondOfDay / 60 % 60);
  f.second = static_cast<int>(secondOfDay % 60);
  return f;
}

/// Day number on which week 1 of year starts.
std::int64_t firstWeekStart(std::int64_t year, WeekRule rule) {
  std::int64_t jan1 = daysFromCivil(year, 1, 1);
  int intoWeek = (weekdayFromDays(jan1) - (rule.firstWeekday - 1) + 7) % 7;
  std::int64_t weekStart = jan1 - intoWeek;
  return 7 - intoWeek >= rule.minimalDays ? weekStart : weekStart + 7;
}

}  // namespace

WeekDate weekDateOf(std::int64_t days, WeekRule rule) {
  std::int64_t y = civilFromDays(days).year;
  std::int64_t weekYear = y;
  if (days >= firstWeekStart(y + 1, rule)) {
    weekYear = y + 1;
  } else if (days < firstWeekStart(y, rule)) {
    weekYear = y - 1;
  }
  int week = static_cast<int>((days - firstWeekStart(weekYear, rule)) / 7 + 1);
  return WeekDate{weekYear, week};
}

std::string formatDate(double secondsSince1970, std::string_view pattern, const TimeZone& zone,
                       WeekRule rule) {
  Fields f = fieldsAt(secondsSince1970, zone, rule);
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += '\'';
        i += 2;
      } else {
        i = quoted(pattern, i + 1, out);
      }
      continue;
    }
    if (!isLetter(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    out += field(c, run, f);
    i += run;
  }
  return out;
}

}  // namespace fdn
