// Dates and date formatting: week-based and calendar years around New Year,
// fixed zones, the device's zone setting.
#include <gtest/gtest.h>

#include "ScratchDevice.h"
#include "foundation/NSDate.h"
#include "foundation/NSDateFormatter.h"
#include "foundation/NSString.h"

namespace {

// Formats one fixed instant, in seconds since 1970, and compares the text with literal strings.
// The first test builds a new formatter for each call, while the second keeps one formatter and
// changes the device setting and its own zone under it. The last two cover nil and unknown input
// and the plain interval arithmetic of dates.
constexpr double k20261228 = 1798453230.0;  // Monday 2026-12-28 10:20:30 UTC

std::string formatted(const char* pattern, double when, const char* zone) {
  auto f = make<NSDateFormatter>();
  msg<void>(f, "setDateFormat:", ns(pattern));
  if (zone) {
    auto tz = NSTimeZone::timeZoneWithName(ns(zone));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(tz) << zone;
    msg<void>(f, "setTimeZone:", tz);
  }
  return textOf(msg<NSString*>(f, "stringFromDate:", NSDate::dateWithTimeIntervalSince1970(when)).get());
}

// YYYY is the year that owns the week. 1 January 2027 is a Friday, so with weeks counted from the
// one holding 1 January, Monday 28 December already belongs to 2027; the ISO rule would still say
// 2026.
TEST(DateFormatter, WeekBasedAndCalendarYearsInFixedZones) {
  struct Case {
    const char* pattern;
    const char* zone;
    const char* expected;
  } cases[] = {
      {"YYYYMMddHHmmss", "UTC", "20271228102030"},
      {"yyyyMMddHHmmss", "UTC", "20261228102030"},
      {"YYYYMMddHHmmss", "America/Los_Angeles", "20271228022030"},
      {"yyyyMMddHHmmss", "America/Los_Angeles", "20261228022030"},
      {"yyyyMMddHHmmss", "Pacific/Kiritimati", "20261229002030"},
      {"yyyy-MM-dd HH:mm:ss.SSS ZZZZZ", "Asia/Kathmandu", "2026-12-28 16:05:30.000 +05:45"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatted(c.pattern, k20261228, c.zone), c.expected) << c.pattern << " in " << c.zone;
  // 21 December lies in a week without 1 January, so YYYY gives 2026.
  EXPECT_EQ(formatted("YYYYMMddHHmmss", k20261228 - 7 * 86400.0, "UTC"), "20261221102030")
      << "a week earlier both years agree";
}

TEST(DateFormatter, WithoutAZoneFollowsTheDeviceSetting) {
  ScratchDevice device;
  auto f = make<NSDateFormatter>();
  f->setDateFormat(ns("yyyyMMddHHmmss"));
  auto date = NSDate::dateWithTimeIntervalSince1970(k20261228);

  fdn::DeviceSettings::set("TimeZone", "Asia/Tokyo");
  EXPECT_EQ(textOf(f->stringFromDate(date)), "20261228192030");
  EXPECT_EQ(textOf(f->timeZone()->name()), "Asia/Tokyo");
  fdn::DeviceSettings::set("TimeZone", "Europe/Berlin");
  EXPECT_EQ(textOf(f->stringFromDate(date)), "20261228112030") << "read when formatting";
  f->setTimeZone(NSTimeZone::timeZoneWithName(ns("UTC")));
  EXPECT_EQ(textOf(f->stringFromDate(date)), "20261228102030");
  // A nil zone drops the fixed one, so Berlin (UTC+1) applies again: 10:20:30 becomes 11:20:30.
  f->setTimeZone(nullptr);
  EXPECT_EQ(textOf(f->stringFromDate(date)), "20261228112030");
}

TEST(DateFormatter, NilDateAndUnknownZone) {
  auto f = make<NSDateFormatter>();
  f->setDateFormat(ns("yyyy"));
  EXPECT_EQ(f->stringFromDate(nullptr), nullptr);
  EXPECT_EQ(NSTimeZone::timeZoneWithName(ns("Nowhere/Atlantis")), nullptr);
  EXPECT_EQ(NSTimeZone::timeZoneWithName(nullptr), nullptr);
}

TEST(Date, IntervalsAndDescription) {
  // A quarter second is exact in binary, so the equality checks below need no tolerance.
  auto date = NSDate::dateWithTimeIntervalSince1970(k20261228 + 0.25);
  EXPECT_EQ(msg<double>(date, "timeIntervalSince1970"), k20261228 + 0.25);
  EXPECT_EQ(textOf(msg<NSString*>(date, "description").get()), "2026-12-28 10:20:30 +0000");
  auto now = NSDate::date();
  EXPECT_GT(now->timeIntervalSince1970(), 1.7e9);
  EXPECT_LE(now->timeIntervalSinceNow(), 0.0);
  EXPECT_TRUE(date->isEqual(NSDate::dateWithTimeIntervalSince1970(k20261228 + 0.25).get()));
}

}  // namespace
