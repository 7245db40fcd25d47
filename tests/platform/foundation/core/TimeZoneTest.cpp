/*
 * Checks the offset from UTC and the daylight-saving flag that named zones give at chosen
 * instants, and which names are accepted at all. Instants are built from UTC calendar fields as
 * seconds since 1970, so the zone of the machine running the tests doesn't shift them.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "foundation/core/TimeZone.h"

namespace fdn {
namespace {

// timegm reads the fields as UTC, where mktime would use the host's zone. Years count from 1900
// and months from 0, so July 2026 is stored as 126 and 6.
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

struct OffsetCase {
  const char* zone;
  std::int64_t instant;
  // Seconds to add to UTC for local time, negative west of Greenwich: 5 h 45 min is 20700.
  int offset;
  bool dst;
};

TEST(TimeZoneOffsets, ZonesAcrossTheYearTheirChangesAndFarFutures) {
  // Pairs one second apart pin down a change: Berlin goes forward at 01:00 UTC on 29 March 2026,
  // New York back at 06:00 UTC on 1 November. Sydney has summer time in January, and the rows for
  // 2090 and 2100 need the yearly rules to go on that far.
  const OffsetCase cases[] = {
      {"Europe/Berlin", utcSeconds(2026, 7, 1), 7200, true},
      {"Europe/Berlin", utcSeconds(2026, 1, 15), 3600, false},
      {"Europe/Berlin", utcSeconds(2100, 7, 1), 7200, true},
      {"Europe/Berlin", utcSeconds(2100, 12, 1), 3600, false},
      {"Europe/Berlin", utcSeconds(2026, 3, 29, 0, 59, 59), 3600, false},
      {"Europe/Berlin", utcSeconds(2026, 3, 29, 1, 0, 0), 7200, true},
      {"America/New_York", utcSeconds(2026, 7, 1), -14400, true},
      {"America/New_York", utcSeconds(2026, 1, 15), -18000, false},
      {"America/New_York", utcSeconds(2026, 11, 1, 5, 59, 59), -14400, true},
      {"America/New_York", utcSeconds(2026, 11, 1, 6, 0, 0), -18000, false},
      {"America/New_York", utcSeconds(2090, 7, 1), -14400, true},
      {"Australia/Sydney", utcSeconds(2026, 1, 15), 39600, true},
      {"Australia/Sydney", utcSeconds(2026, 7, 1), 36000, false},
      {"Australia/Sydney", utcSeconds(2100, 1, 15), 39600, true},
      {"Asia/Kolkata", utcSeconds(2026, 7, 1), 19800, false},
      {"Asia/Kathmandu", utcSeconds(2026, 7, 1), 20700, false},
      {"America/Sao_Paulo", utcSeconds(2026, 1, 15), -10800, false},
      {"UTC", utcSeconds(2026, 7, 1), 0, false},
      {"Etc/UTC", utcSeconds(2026, 7, 1), 0, false},
      {"GMT+05:30", utcSeconds(2026, 7, 1), 19800, false},
  };
  for (const OffsetCase& c : cases) {
    Result<TimeZone> z = TimeZone::named(c.zone);
    ASSERT_TRUE(z) << z.error().message;
    EXPECT_EQ(z->name(), c.zone);
    LocalTimeType t = z->at(c.instant);
    EXPECT_EQ(t.utcOffset, c.offset) << c.zone << " at " << c.instant;
    EXPECT_EQ(t.isDst, c.dst) << c.zone << " at " << c.instant;
  }
}

TEST(TimeZoneNames, NamesNoZoneHasAreErrorsNamingThem) {
  // Names must match exactly, including case and spaces; paths, a bare region and the empty name
  // are refused with the same message.
  for (const char* name : {"No/Such_Zone", "../../etc/passwd", "/etc/localtime", "Europe/", "", "zone.tab",
                           "europe/berlin", "Europe/Berlin "}) {
    Result<TimeZone> z = TimeZone::named(name);
    ASSERT_FALSE(z) << name;
    EXPECT_EQ(z.error().message, "time zone " + std::string(name) + ": unknown zone name");
  }
}

TEST(TimeZoneNames, UtcAndTheHostZoneAlwaysExist) {
  EXPECT_EQ(TimeZone::utc().name(), "UTC");
  EXPECT_EQ(TimeZone::utc().at(utcSeconds(2026, 7, 1)).utcOffset, 0);
  TimeZone host = TimeZone::system();
  EXPECT_FALSE(host.name().empty());
  // The host zone's name must work as an argument to named, so that it can be stored and looked up
  // again.
  EXPECT_TRUE(TimeZone::named(host.name())) << host.name() << " is the host's zone but cannot be named";
}

}  // namespace
}  // namespace fdn
