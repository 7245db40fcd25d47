/*
 * Checks how time zones are read from three sources: a zone's name, the bytes of a zone file, and
 * a POSIX TZ rule string. Each table pairs a UTC instant with the offset and abbreviation expected
 * there, and clock changes are tested by instants just before and exactly at the switch. Bad
 * names, damaged files and malformed rules must come back as errors or empty results. The file
 * tests need Europe/Berlin and Asia/Tokyo in the system's zoneinfo directory.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "TempDir.h"
#include "foundation/core/TimeZone.h"

namespace fdn {
namespace {

// tm counts years from 1900 and months from 0, so July 2026 becomes 126 and 6. timegm reads the
// fields as UTC; mktime would mix in the zone of the machine running the test.
std::int64_t utcSeconds(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<std::int64_t>(timegm(&tm));
}

// Offsets are seconds east of UTC: 7200 is two hours ahead, -14400 four hours behind.
struct OffsetCase {
  const char* zone;
  std::int64_t instant;
  int offset;
  bool dst;
  const char* abbreviation;
};

TEST(TimeZoneOffsets, ZonesAcrossTheYearAndBeyondTheirTables) {
  // Berlin springs forward at 01:00 UTC on 29 March 2026: 00:59:59 is 01:59:59 local, and the next
  // second is 03:00:00. New York falls back at 06:00 UTC on 1 November, from 01:59:59 EDT to
  // 01:00:00 EST. The year 1800 lies before standard time, so local mean time applies, 53 minutes
  // 28 seconds ahead.
  const OffsetCase cases[] = {
      {"Europe/Berlin", utcSeconds(2026, 7, 1), 7200, true, "CEST"},
      {"Europe/Berlin", utcSeconds(2026, 1, 15), 3600, false, "CET"},
      {"Europe/Berlin", utcSeconds(2100, 7, 1), 7200, true, "CEST"},  // from the zone's yearly rule
      {"Europe/Berlin", utcSeconds(2100, 12, 1), 3600, false, "CET"},
      {"Europe/Berlin", utcSeconds(2026, 3, 29, 0, 59, 59), 3600, false, "CET"},
      {"Europe/Berlin", utcSeconds(2026, 3, 29, 1, 0, 0), 7200, true, "CEST"},
      {"Europe/Berlin", utcSeconds(1800, 1, 1, 0), 3208, false, "LMT"},
      {"America/New_York", utcSeconds(2026, 7, 1), -14400, true, "EDT"},
      {"America/New_York", utcSeconds(2026, 1, 15), -18000, false, "EST"},
      {"America/New_York", utcSeconds(2026, 11, 1, 5, 59, 59), -14400, true, "EDT"},
      {"America/New_York", utcSeconds(2026, 11, 1, 6, 0, 0), -18000, false, "EST"},
      {"America/New_York", utcSeconds(2090, 7, 1), -14400, true, "EDT"},
      {"Australia/Sydney", utcSeconds(2026, 1, 15), 39600, true, "AEDT"},
      {"Australia/Sydney", utcSeconds(2026, 7, 1), 36000, false, "AEST"},
      {"Australia/Sydney", utcSeconds(2100, 1, 15), 39600, true, "AEDT"},
      {"Asia/Kolkata", utcSeconds(2026, 7, 1), 19800, false, "IST"},
      {"America/Sao_Paulo", utcSeconds(2026, 1, 15), -10800, false, "-03"},
      {"UTC", utcSeconds(2026, 7, 1), 0, false, "UTC"},
      {"Etc/UTC", utcSeconds(2026, 7, 1), 0, false, "UTC"},
  };
  for (const OffsetCase& c : cases) {
    Result<TimeZone> z = TimeZone::named(c.zone);
    ASSERT_TRUE(z) << z.error().message;
    LocalTimeType t = z->at(c.instant);
    EXPECT_EQ(t.utcOffset, c.offset) << c.zone << " at " << c.instant;
    EXPECT_EQ(t.isDst, c.dst) << c.zone << " at " << c.instant;
    EXPECT_EQ(t.abbreviation, c.abbreviation) << c.zone << " at " << c.instant;
  }
}

// The message tells which check refused the name: its form (a path that climbs, is absolute, ends
// in a slash or is empty), the lookup, or the contents of a file that exists but holds no zone.
TEST(TimeZoneNames, BadNamesAndFilesAreErrors) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"No/Such_Zone", "unknown"},
      {"../../etc/passwd", "not a valid zone name"},
      {"/etc/localtime", "not a valid zone name"},
      {"Europe/", "not a valid zone name"},
      {"", "not a valid zone name"},
      {"zone.tab", "not a time-zone file"},
  };
  for (const Case& c : cases) {
    Result<TimeZone> z = TimeZone::named(c.name);
    ASSERT_FALSE(z) << c.name;
    EXPECT_NE(z.error().message.find(c.message), std::string::npos) << c.name << ": " << z.error().message;
  }
}

TEST(TimeZoneFiles, DamagedFilesAreErrorsAtEveryCut) {
  std::string berlin = readBytes(std::string(kSystemZoneinfoDir) + "/Europe/Berlin");
  ASSERT_GT(berlin.size(), 100u);
  // The header is 44 bytes long: 4 leaves just the magic, 43 cuts the header one byte short, and
  // 44 leaves it whole with no data behind it. The last cut damages only the rule at the file's
  // end.
  for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{43}, std::size_t{44}, std::size_t{60},
                          berlin.size() / 2, berlin.size() - 2}) {
    Result<TimeZone> z = TimeZone::fromZoneFile(berlin.substr(0, cut), "Cut");
    ASSERT_FALSE(z) << "cut at " << cut;
    EXPECT_NE(z.error().message.find("time zone Cut: "), std::string::npos) << z.error().message;
  }
  std::string badCounts = berlin;
  // The header's six counts start at byte 20, four bytes each with the high byte first; index 3,
  // at byte 32, is the number of transitions. 0x7F there claims over two billion, far more than
  // the file can hold.
  badCounts[20 + 4 * 3] = '\x7F';  // an impossible transition count
  EXPECT_FALSE(TimeZone::fromZoneFile(badCounts, "Counts"));
}

TEST(TimeZoneFiles, ReadsAZoneFromBytes) {
  Result<TimeZone> z = TimeZone::fromZoneFile(readBytes(std::string(kSystemZoneinfoDir) + "/Asia/Tokyo"), "Tokyo");
  ASSERT_TRUE(z) << z.error().message;
  // The name is the one passed in, not one found in the bytes.
  EXPECT_EQ(z->name(), "Tokyo");
  EXPECT_EQ(z->at(utcSeconds(2026, 7, 1)).utcOffset, 32400);
}

struct RuleCase {
  const char* rule;
  std::int64_t instant;
  int offset;
  const char* abbreviation;
};

TEST(PosixTzRule, RuleStringsOfEveryShape) {
  // POSIX offsets count west as positive, so EST5 gives -18000 and -3:30 gives 12600. Switch times
  // are local to the clock in force before the switch: /3 in October is 03:00 at +2, thus 01:00
  // UTC, and J60/2 is 02:00 at -3, thus 05:00 UTC. In the all-year rule, hour 25 of 31 December in
  // daylight time is midnight standard time, just when the next year's daylight time begins.
  const RuleCase cases[] = {
      {"EST5", utcSeconds(2026, 7, 1), -18000, "EST"},
      {"<+0330>-3:30", utcSeconds(2026, 7, 1), 12600, "+0330"},
      {"EST5EDT", utcSeconds(2026, 7, 1), -14400, "EDT"},  // default dates: March to November
      {"EST5EDT", utcSeconds(2026, 12, 1), -18000, "EST"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", utcSeconds(2026, 10, 25, 0, 59, 59), 7200, "CEST"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", utcSeconds(2026, 10, 25, 1, 0, 0), 3600, "CET"},
      {"AAA3BBB,J60/2,J300/2", utcSeconds(2026, 3, 1, 4, 59, 59), -10800, "AAA"},  // J60 is March 1st
      {"AAA3BBB,J60/2,J300/2", utcSeconds(2026, 3, 1, 5, 0, 0), -7200, "BBB"},
      {"AAA3BBB,59/2,299/2", utcSeconds(2028, 2, 29, 5, 0, 0), -7200, "BBB"},  // zero-based: Feb 29 in a leap year
      {"AAA3BBB,59/2,299/2", utcSeconds(2028, 2, 29, 4, 0, 0), -10800, "AAA"},
      {"XXX-10YYY-11,M10.1.0,M4.1.0/3", utcSeconds(2026, 1, 15), 39600, "YYY"},  // southern hemisphere
      {"XXX-10YYY-11,M10.1.0,M4.1.0/3", utcSeconds(2026, 7, 1), 36000, "XXX"},
      {"EST5EDT,0/0,J365/25", utcSeconds(2026, 7, 1), -14400, "EDT"},  // daylight time all year
  };
  for (const RuleCase& c : cases) {
    std::optional<PosixTzRule> r = PosixTzRule::parse(c.rule);
    ASSERT_TRUE(r) << c.rule;
    LocalTimeType t = r->at(c.instant);
    EXPECT_EQ(t.utcOffset, c.offset) << c.rule << " at " << c.instant;
    EXPECT_EQ(t.abbreviation, c.abbreviation) << c.rule;
  }
}

TEST(PosixTzRule, MalformedRulesAreRejected) {
  // Names need three characters and an offset. Month 13, week 6, weekday 7 and J0 each lie one
  // step outside their range; the others have an hour too large, a character not allowed in a
  // quoted name, a start date without an end, or text left over.
  for (const char* bad : {"", "A1", "AB1", "ABC", "ABC+25", "<AB>1", "<A/B>1", "ABC1DEF,M13.1.0,M1.1.0",
                          "ABC1DEF,M3.6.0,M11.1.0", "ABC1DEF,M3.1.7,M11.1.0", "ABC1DEF,J0,J10",
                          "ABC1DEF,M3.2.0", "ABC1DEF,M3.2.0,M11.1.0/200", "ABC1 trailing"}) {
    EXPECT_FALSE(PosixTzRule::parse(bad)) << bad;
  }
}

}  // namespace
}  // namespace fdn
