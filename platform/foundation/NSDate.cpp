/*
 * Stores an instant as a double of seconds and reads the real-time clock only for a new "now" date
 * or a distance from now.
 */
#include "foundation/NSDate.h"

#include <time.h>

#include "foundation/NSString.h"
#include "foundation/core/DateFormat.h"

RT_DEFINE_CLASS(NSDate) {
  b.method<&NSDate::timeIntervalSince1970>("timeIntervalSince1970");
  b.method<&NSDate::timeIntervalSinceNow>("timeIntervalSinceNow");
  b.method<&NSDate::description>("description");
  b.method<&NSDate::isEqual>("isEqual:");
}

namespace {
NSTimeInterval realTimeNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
}  // namespace

NSDate::NSDate() : seconds_(realTimeNow()) {}

Ref<NSDate> NSDate::date() { return make<NSDate>(); }

Ref<NSDate> NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
  return make<NSDate>(seconds);
}

// Negative for the past: a date at 100 read when the clock says 160 gives -60. The result changes
// with each call.
NSTimeInterval NSDate::timeIntervalSinceNow() const { return seconds_ - realTimeNow(); }

Ref<NSString> NSDate::description() const {
  return ns(fdn::formatDate(seconds_, "yyyy-MM-dd HH:mm:ss Z", fdn::TimeZone::utc()));
}

// Compares the doubles exactly, so instants a fraction of a second apart differ; nil or another
// kind of object is unequal.
bool NSDate::isEqual(id other) const {
  auto* date = kindCast<NSDate>(other);
  return date && date->seconds_ == seconds_;
}
