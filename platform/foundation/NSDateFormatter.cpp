/*
 * Wraps fdn::TimeZone as an object and turns dates into text from a stored pattern and an optional
 * zone. The formatter's mutex guards both settings. An unset zone stays unset and is looked up
 * from the device settings on each use, so a change there shows in the next result.
 */
#include "foundation/NSDateFormatter.h"

#include "foundation/DeviceSettings.h"
#include "foundation/NSDate.h"
#include "foundation/NSString.h"
#include "foundation/core/DateFormat.h"

RT_DEFINE_CLASS(NSTimeZone) {
  b.method<&NSTimeZone::name>("name");
  b.method<&NSTimeZone::secondsFromGMTForDate>("secondsFromGMTForDate:");
  b.method<&NSTimeZone::description>("description");
}

RT_DEFINE_CLASS(NSDateFormatter) {
  b.method<&NSDateFormatter::setDateFormat>("setDateFormat:");
  b.method<&NSDateFormatter::dateFormat>("dateFormat");
  b.method<&NSDateFormatter::setTimeZone>("setTimeZone:");
  b.method<&NSDateFormatter::timeZone>("timeZone");
  b.method<&NSDateFormatter::stringFromDate>("stringFromDate:");
}

Ref<NSTimeZone> NSTimeZone::timeZoneWithName(NSString* name) {
  if (!name) return nullptr;
  auto zone = fdn::TimeZone::named(name->str());
  if (!zone) return nullptr;
  return make<NSTimeZone>(std::move(*zone));
}

Ref<NSTimeZone> NSTimeZone::systemTimeZone() {
  return make<NSTimeZone>(fdn::DeviceSettings::timeZone());
}

Ref<NSString> NSTimeZone::name() const { return ns(zone_.name()); }

// The offset depends on the instant, since a zone may have summer time. A nil date asks for the
// offset at 1970-01-01 00:00:00 UTC; fractions of a second are dropped.
long NSTimeZone::secondsFromGMTForDate(NSDate* date) const {
  double when = date ? date->timeIntervalSince1970() : 0.0;
  return zone_.at(static_cast<std::int64_t>(when)).utcOffset;
}

void NSDateFormatter::setDateFormat(NSString* pattern) {
  std::lock_guard<std::mutex> hold(lock_);
  pattern_ = pattern ? pattern->str() : std::string();
}

Ref<NSString> NSDateFormatter::dateFormat() const {
  std::lock_guard<std::mutex> hold(lock_);
  return ns(pattern_);
}

// Takes over the zone's value rather than keeping the NSTimeZone object.
void NSDateFormatter::setTimeZone(NSTimeZone* zone) {
  std::lock_guard<std::mutex> hold(lock_);
  if (zone)
    zone_ = zone->zone();
  else
    zone_.reset();
}

Ref<NSTimeZone> NSDateFormatter::timeZone() const {
  std::lock_guard<std::mutex> hold(lock_);
  return make<NSTimeZone>(zone_ ? *zone_ : fdn::DeviceSettings::timeZone());
}

Ref<NSString> NSDateFormatter::stringFromDate(NSDate* date) const {
  if (!date) return nullptr;
  std::string pattern;
  std::optional<fdn::TimeZone> zone;
  {
    // Pattern and zone are copied under one lock, so a setter on another thread cannot change them
    // midway, and the formatting itself holds up no one.
    std::lock_guard<std::mutex> hold(lock_);
    pattern = pattern_;
    zone = zone_;
  }
  if (!zone) zone = fdn::DeviceSettings::timeZone();
  return ns(fdn::formatDate(date->timeIntervalSince1970(), pattern, *zone));
}
