// IANA time zones read from the system's time-zone database
// (/usr/share/zoneinfo), without touching the process's TZ setting, so any
// number of threads can use any number of zones at once.
//
//   auto berlin = fdn::TimeZone::named("Europe/Berlin");
//   if (berlin) offset = berlin->at(now).utcOffset;   // 3600 or 7200
//
// A zone file lists transitions up to some year and then a POSIX rule for all
// later times; both are honoured. Leap seconds, where a file lists them, are
// ignored (civil time on a device has none).
//
// Thread-safety: a TimeZone is immutable and cheap to copy (shared data).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "PosixTzRule.h"
#include "Result.h"

namespace fdn {

inline constexpr const char* kSystemZoneinfoDir = "/usr/share/zoneinfo";

class TimeZone {
 public:
  /// Coordinated Universal Time, named "UTC".
  static TimeZone utc();

  /// The zone of an IANA name ("Europe/Berlin"). "UTC" and "GMT" need no
  /// database. Errors name the zone: unknown, malformed name, damaged file.
  static Result<TimeZone> named(std::string_view ianaName,
                                const std::string& zoneinfoDir = kSystemZoneinfoDir);

  /// A zone from the bytes of a time-zone file (format versions 1 to 4).
  static Result<TimeZone> fromZoneFile(std::string_view bytes, std::string name);

  /// The host's zone: $TZ (a name, a path or a rule), else /etc/localtime,
  /// else UTC.
  static TimeZone system();

  const std::string& name() const;

  /// The offset, daylight flag and abbreviation in force at an instant.
  LocalTimeType at(std::int64_t unixSeconds) const;

  struct Rules;

 private:
  explicit TimeZone(std::shared_ptr<const Rules> rules) : rules_(std::move(rules)) {}
  std::shared_ptr<const Rules> rules_;
};

}  // namespace fdn
