/*
 * Wraps ICU time zones in immutable shared data, so that copies of a zone share one ICU object.
 * The factories obtain a raw ICU zone, check it and pass it to rulesOf(), which takes ownership;
 * at() then only queries it.
 */
#include "TimeZone.h"

#include <unicode/unistr.h>

#include "IcuZone.h"

namespace fdn {
namespace {

std::shared_ptr<const TimeZone::Rules> rulesOf(std::string name, icu::TimeZone* zone) {
  auto rules = std::make_shared<TimeZone::Rules>();
  rules->name = std::move(name);
  rules->zone.reset(zone);
  return rules;
}

bool isUnknown(const icu::TimeZone& zone) { return zone == icu::TimeZone::getUnknown(); }

}  // namespace

TimeZone TimeZone::utc() {
  static const TimeZone zone(rulesOf("UTC", icu::TimeZone::createTimeZone("UTC")));
  return zone;
}

Result<TimeZone> TimeZone::named(std::string_view ianaName) {
  std::string name(ianaName);
  icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name));
  if (!zone || isUnknown(*zone)) {
    // Nothing owns the raw pointer until rulesOf() takes it, so this path must free it.
    delete zone;
    return makeError("time zone " + name + ": unknown zone name");
  }
  return TimeZone(rulesOf(std::move(name), zone));
}

TimeZone TimeZone::system() {
  icu::TimeZone* zone = icu::TimeZone::detectHostTimeZone();
  if (!zone || isUnknown(*zone)) {
    delete zone;
    return utc();
  }
  icu::UnicodeString id;
  std::string name;
  zone->getID(id).toUTF8String(name);
  return TimeZone(rulesOf(std::move(name), zone));
}

const std::string& TimeZone::name() const { return rules_->name; }

LocalTimeType TimeZone::at(std::int64_t unixSeconds) const {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t raw = 0, dst = 0;
  // ICU counts in milliseconds; false says the time given is UTC, not local.
  rules_->zone->getOffset(static_cast<UDate>(unixSeconds) * 1000.0, false, raw, dst, status);
  if (U_FAILURE(status)) return {};
  // Berlin in summer has 3600000 + 3600000 ms, giving 7200 seconds and isDst true.
  return {(raw + dst) / 1000, dst != 0};
}

}  // namespace fdn
