// NSTimeZone and NSDateFormatter: instants as text, with Unicode date patterns
// (the letters are listed in foundation/core/DateFormat.h), in the en_US
// locale and the Gregorian calendar.
//
//   auto f = make<NSDateFormatter>();
//   f->setDateFormat(ns("YYYYMMddHHmmss"));
//   Ref<NSString> stamp = f->stringFromDate(NSDate::date());
//
// A formatter without a time zone of its own uses the device's time-zone
// setting (fdn::DeviceSettings) as it stands when it formats. Note "YYYY" is
// the week-based year, which differs from the calendar year "yyyy" in the days
// around New Year.
//
// Thread-safety: a time zone is immutable; a formatter may be used from several
// threads at once (its settings are guarded).
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "foundation/core/TimeZone.h"
#include "runtime/ClassDef.h"

class NSDate;
class NSString;

class NSTimeZone : public NSObject {
  RT_DECLARE_CLASS(NSTimeZone, NSObject)
 public:
  explicit NSTimeZone(fdn::TimeZone zone) : zone_(std::move(zone)) {}
  /// nil for a name the time-zone database does not know.
  static Ref<NSTimeZone> timeZoneWithName(NSString* name);
  /// The device's time zone (its setting, else the host's).
  static Ref<NSTimeZone> systemTimeZone();

  Ref<NSString> name() const;
  long secondsFromGMTForDate(NSDate* date) const;
  Ref<NSString> description() const { return name(); }
  const fdn::TimeZone& zone() const { return zone_; }

 private:
  fdn::TimeZone zone_;
};

class NSDateFormatter : public NSObject {
  RT_DECLARE_CLASS(NSDateFormatter, NSObject)
 public:
  NSDateFormatter() = default;

  void setDateFormat(NSString* pattern);  // nil: the empty pattern
  Ref<NSString> dateFormat() const;
  void setTimeZone(NSTimeZone* zone);     // nil: back to the device's zone
  Ref<NSTimeZone> timeZone() const;
  /// nil for a nil date.
  Ref<NSString> stringFromDate(NSDate* date) const;

 private:
  mutable std::mutex lock_;
  std::string pattern_;
  std::optional<fdn::TimeZone> zone_;
};
