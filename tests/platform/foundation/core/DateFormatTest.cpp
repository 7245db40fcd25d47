/*
 * Checks formatDate, which turns seconds since 1970, a pattern, a time zone and an optional week
 * rule into text. Instants are built by utc() through the C library and zones by zone(), then
 * tables of cases compare the text with fixed strings. The tables cover week-based years around
 * New Year, single pattern letters, zone offsets and unusual inputs. The final test formats in two
 * zones from several threads at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "foundation/core/DateFormat.h"

namespace fdn {
namespace {

/// Seconds since 1970 of a UTC wall time, computed by the C library.
double utc(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, while days start at 1, so 2027-01-03 is stored as
  // 127, 0, 3.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm reads the fields as UTC whatever zone the process runs in; mktime would shift the
  // result by the local offset and make the expected strings depend on the machine.
  return static_cast<double>(timegm(&tm));
}

// A name that cannot be looked up marks the test as failed but does not end it, so UTC is returned
// to leave the caller a usable zone.
TimeZone zone(const char* name) {
  Result<TimeZone> z = TimeZone::named(name);
  EXPECT_TRUE(z) << z.error().message;
  return z ? *z : TimeZone::utc();
}

// One day with the text expected for yyyy, and for YYYY and ww under both week rules.
struct NewYearCase {
  int y, m, d;
  const char* calendarYear;
  const char* enUSWeekYear;
  const char* enUSWeek;
  const char* isoWeekYear;
  const char* isoWeek;
};

TEST(DateFormatWeekYear, AroundNewYear) {
  // 2027-01-01 is a Friday. In en_US weeks (Sunday first, 1 day) the week of
  // Sunday 2026-12-27 is week 1 of 2027; in ISO weeks (Monday, 4 days)
  // 2027-01-01..03 still belong to week 53 of 2026.
  const NewYearCase cases[] = {
      {2026, 12, 26, "2026", "2026", "52", "2026", "52"},
      {2026, 12, 27, "2026", "2027", "01", "2026", "52"},
      {2026, 12, 28, "2026", "2027", "01", "2026", "53"},
      {2026, 12, 29, "2026", "2027", "01", "2026", "53"},
      {2026, 12, 30, "2026", "2027", "01", "2026", "53"},
      {2026, 12, 31, "2026", "2027", "01", "2026", "53"},
      {2027, 1, 1, "2027", "2027", "01", "2026", "53"},
      {2027, 1, 2, "2027", "2027", "01", "2026", "53"},
      {2027, 1, 3, "2027", "2027", "02", "2026", "53"},
      {2027, 1, 4, "2027", "2027", "02", "2027", "01"},
      {2024, 12, 29, "2024", "2025", "01", "2024", "52"},
      {2024, 12, 30, "2024", "2025", "01", "2025", "01"},
      {2021, 1, 1, "2021", "2021", "01", "2020", "53"},
  };
  TimeZone z = TimeZone::utc();
  for (const NewYearCase& c : cases) {
    // The hour defaults to noon, which keeps the instant well inside the named day.
    double t = utc(c.y, c.m, c.d);
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    EXPECT_EQ(formatDate(t, "yyyy", z), c.calendarYear);
    // With no fourth argument the en_US rule applies. For 2026-12-27 this gives week year 2027 and
    // week 01, although yyyy still says 2026.
    EXPECT_EQ(formatDate(t, "YYYY", z), c.enUSWeekYear);
    EXPECT_EQ(formatDate(t, "ww", z), c.enUSWeek);
    // An ISO week belongs to the year that holds its Thursday. The week of Monday 2024-12-30 has
    // its Thursday on 2025-01-02, so that day is in week 01 of 2025.
    EXPECT_EQ(formatDate(t, "YYYY", z, kWeekRuleIso8601), c.isoWeekYear);
    EXPECT_EQ(formatDate(t, "ww", z, kWeekRuleIso8601), c.isoWeek);
  }
}

struct StampCase {
  const char* zone;
  double instant;
  const char* weekBased;  // YYYYMMddHHmmss
  const char* calendar;   // yyyyMMddHHmmss
};

TEST(DateFormatTimestamp, DownloadFileNamePatterns) {
  const StampCase cases[] = {
      {"UTC", utc(2026, 12, 31, 23, 59, 59), "20271231235959", "20261231235959"},
      {"UTC", utc(2027, 1, 1, 0, 0, 0), "20270101000000", "20270101000000"},
      {"UTC", utc(2026, 7, 4, 8, 5, 9), "20260704080509", "20260704080509"},
      // 03:00 UTC on New Year's Day is still 2026-12-31 in New York.
      {"America/New_York", utc(2027, 1, 1, 3, 0, 0), "20271231220000", "20261231220000"},
      // 23:30 UTC on 2026-12-26 is already Sunday the 27th in Berlin.
      {"Europe/Berlin", utc(2026, 12, 26, 23, 30, 0), "20271227003000", "20261227003000"},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(c.zone);
    TimeZone z = zone(c.zone);
    // The two patterns differ just in the letter for the year; month and day stay calendar fields.
    // For 2026-12-31 23:59:59 UTC the result is 20271231235959, a stamp that reads a year later
    // than the calendar one.
    EXPECT_EQ(formatDate(c.instant, "YYYYMMddHHmmss", z), c.weekBased);
    EXPECT_EQ(formatDate(c.instant, "yyyyMMddHHmmss", z), c.calendar);
  }
}

// One pattern and its text at two instants. The first has one-digit fields, which shows padding;
// the second falls in the hour after midnight, where H, h, k and K give 0, 12, 24 and 0.
struct FieldCase {
  const char* pattern;
  const char* morning;    // 2027-01-03 09:05:07.089 UTC, a Sunday
  const char* afternoon;  // 2026-11-28 00:40:30.5 UTC (midnight hour), a Saturday
};

TEST(DateFormatFields, EveryLetter) {
  const FieldCase cases[] = {
      {"y", "2027", "2026"},          {"yy", "27", "26"},
      {"yyyyy", "02027", "02026"},    {"YY", "27", "26"},
      {"M", "1", "11"},               {"MM", "01", "11"},
      {"MMM", "Jan", "Nov"},          {"MMMM", "January", "November"},
      {"MMMMM", "J", "N"},            {"d", "3", "28"},
      {"dd", "03", "28"},             {"D", "3", "332"},
      {"E", "Sun", "Sat"},            {"EEEE", "Sunday", "Saturday"},
      {"H", "9", "0"},                {"HH", "09", "00"},
      {"h", "9", "12"},               {"hh", "09", "12"},
      {"k", "9", "24"},               {"K", "9", "0"},
      {"a", "AM", "AM"},              {"m", "5", "40"},
      {"mm", "05", "40"},             {"s", "7", "30"},
      {"ss", "07", "30"},             {"S", "0", "5"},
      {"SSS", "089", "500"},          {"Z", "+0000", "+0000"},
      {"ZZZZ", "GMT", "GMT"},         {"ZZZZZ", "Z", "Z"},
      {"z", "UTC", "UTC"},
      {"'at' HH:mm", "at 09:05", "at 00:40"},
      {"''HH''", "'09'", "'00'"},
      {"'o''clock'", "o'clock", "o'clock"},
      {"'open", "open", "open"},
      {"yyyy-MM-dd'T'HH:mm:ss.SSS", "2027-01-03T09:05:07.089", "2026-11-28T00:40:30.500"},
      {"qqq", "Q1", "Q4"},            {"EEEEE", "S", "S"},
  };
  TimeZone z = TimeZone::utc();
  // A double of this size has steps of about 0.00000024, so the sum is stored just below .089.
  // Cutting it to three digits would give 088, so the expected 089 needs rounding to milliseconds.
  // A single S still gives 0, because it shows the first digit of 089 and does not round to
  // tenths.
  double morning = utc(2027, 1, 3, 9, 5, 7) + 0.089;
  // A half is exact in binary, so this instant has no rounding to absorb.
  double afternoon = utc(2026, 11, 28, 0, 40, 30) + 0.5;
  for (const FieldCase& c : cases) {
    EXPECT_EQ(formatDate(morning, c.pattern, z), c.morning) << c.pattern;
    EXPECT_EQ(formatDate(afternoon, c.pattern, z), c.afternoon) << c.pattern;
  }
}

// The h clock runs from 12 through 1 to 11 and the K clock from 0 to 11, so noon is 12 PM with h
// and 23:00 is 11 PM with K.
TEST(DateFormatFields, TwelveHourClockAroundNoon) {
  TimeZone z = TimeZone::utc();
  EXPECT_EQ(formatDate(utc(2026, 5, 1, 12, 0), "h a", z), "12 PM");
  EXPECT_EQ(formatDate(utc(2026, 5, 1, 13, 0), "hh a", z), "01 PM");
  EXPECT_EQ(formatDate(utc(2026, 5, 1, 23, 0), "K a", z), "11 PM");
}

TEST(DateFormatFields, OffsetsAndAbbreviationsOfAZone) {
  TimeZone ny = zone("America/New_York");
  TimeZone kolkata = zone("Asia/Kolkata");
  // Noon UTC on a July day, when New York is on daylight time, four hours behind UTC. The January
  // instant below sees five hours and the other abbreviation, so the offset must come from the
  // instant and not from the zone alone.
  double summer = utc(2026, 7, 1);
  EXPECT_EQ(formatDate(summer, "Z|ZZZZ|ZZZZZ|z", ny), "-0400|GMT-04:00|-04:00|EDT");
  EXPECT_EQ(formatDate(utc(2026, 1, 15), "Z z", ny), "-0500 EST");
  // The offset is not a whole number of hours: 12:00 UTC plus 5:30 is 17:30.
  EXPECT_EQ(formatDate(summer, "HH:mm Z", kolkata), "17:30 +0530");
}

TEST(DateFormatFields, InstantsBefore1970AndOddInputs) {
  TimeZone z = TimeZone::utc();
  // The split into seconds and fraction must round down, not toward zero: -0.25 is second -1 plus
  // .750. Rounding toward zero would land on 1970-01-01 00:00:00.
  EXPECT_EQ(formatDate(-0.25, "yyyy-MM-dd HH:mm:ss.SSS", z), "1969-12-31 23:59:59.750");
  // 1900 was not a leap year, so this day directly follows February 28.
  EXPECT_EQ(formatDate(utc(1900, 3, 1, 0, 0, 0), "yyyy-MM-dd EEE", z), "1900-03-01 Thu");
  // A NaN has no date; the formatter answers with the year of instant 0.
  EXPECT_EQ(formatDate(std::nan(""), "yyyy", z), "1970");
  EXPECT_EQ(formatDate(0, "", z), "");
}

TEST(DateFormatThreads, ConcurrentZonesDoNotDisturbEachOther) {
  // Formatting through a process-wide TZ setting would mix these up.
  TimeZone berlin = zone("Europe/Berlin");
  // Berlin is two hours ahead of UTC in July and Sydney ten, so the same instant reads 14:00 in
  // one and 22:00 in the other.
  TimeZone sydney = zone("Australia/Sydney");
  double t = utc(2026, 7, 1, 12, 0, 0);
  std::vector<std::thread> threads;
  // Sized before the threads start. Thread i writes element i alone, so the counters need no lock.
  std::vector<int> wrong(8, 0);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const TimeZone& z = i % 2 ? berlin : sydney;
      const char* expected = i % 2 ? "14:00 +0200" : "22:00 +1000";
      for (int k = 0; k < 500; ++k) wrong[i] += formatDate(t, "HH:mm Z", z) != expected;
    });
  }
  // The threads use t, the zones and wrong by reference, so they must have ended before the counts
  // are compared and before those locals go away.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace fdn
