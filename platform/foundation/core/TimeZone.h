// Time zones by IANA name, with ICU's own zone data: no process-wide TZ
// setting is read or changed, so any number of threads can use any number of
// zones at once.
//
//   auto berlin = fdn::TimeZone::named("Europe/Berlin");
//   if (berlin) offset = berlin->at(now).utcOffset;   // 3600 or 7200
//
// Thread-safety: a TimeZone is immutable and cheap to copy (shared data).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Result.h"

namespace fdn {

/// The local time in force at an instant.
struct LocalTimeType {
  std::int32_t utcOffset = 0;  ///< Seconds east of UTC.
  bool isDst = false;
};

class TimeZone {
 public:
  /// Coordinated Universal Time, named "UTC".
  static TimeZone utc();

  /// The zone of an IANA name ("Europe/Berlin") or of a fixed offset from
  /// GMT ("GMT+05:30"). The error names the zone when ICU does not know it.
  static Result<TimeZone> named(std::string_view ianaName);

  /// The host's zone ($TZ, else /etc/localtime), UTC when it cannot be told.
  static TimeZone system();

  /// The name it was asked for by (named) or found under (system).
  const std::string& name() const;

  /// The offset and daylight flag in force at an instant.
  LocalTimeType at(std::int64_t unixSeconds) const;

  /// ICU's zone, for the formatter in this layer (defined in IcuZone.h).
  struct Rules;
  const Rules& rules() const { return *rules_; }

 private:
  explicit TimeZone(std::shared_ptr<const Rules> rules) : rules_(std::move(rules)) {}
  std::shared_ptr<const Rules> rules_;
};

}  // namespace fdn
