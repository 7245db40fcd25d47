/*
 * Formats a moment as UTF-8 text through ICU, always in the en_US locale. formatDate() takes a
 * formatter from a small per-thread cache keyed by pattern and week rule, then sets the zone and
 * formats. An empty pattern, or one for which no formatter can be made, gives an empty string.
 */
#include "DateFormat.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <cmath>
#include <memory>

#include "IcuZone.h"

namespace fdn {
namespace {

constexpr double kLimitSeconds = 1e12;

double clampedMillis(double seconds) {
  // Tested first because fmin() ignores a NaN and would return the upper limit; infinities end at
  // the limits.
  if (std::isnan(seconds)) return 0.0;
  return std::fmax(-kLimitSeconds, std::fmin(kLimitSeconds, seconds)) * 1000.0;
}

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(std::string_view pattern, WeekRule rule) {
  static const icu::Locale locale("en_US");
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = std::make_unique<icu::GregorianCalendar>(locale, status);
  auto formatter = std::make_unique<icu::SimpleDateFormat>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      locale, status);
  // One check covers both constructors, since ICU calls leave a failed status as it is.
  if (U_FAILURE(status)) return nullptr;
  calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(rule.firstWeekday));
  calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(rule.minimalDays));
  // The formatter takes ownership of the calendar, so the week rule has to be set before
  // release().
  formatter->adoptCalendar(calendar.release());
  return formatter;
}

// Building an ICU formatter costs some 35 us, formatting with one about 2 us;
// a log line or a file name formats with the same few patterns again and
// again, so each thread keeps its last few formatters.
struct CachedFormatter {
  std::string pattern;
  WeekRule rule;
  std::unique_ptr<icu::SimpleDateFormat> formatter;
};

// The cache owns the result. Slots are reused in turn, whether or not they were hit lately, so the
// fourth new formatter made afterwards on this thread destroys it.
icu::SimpleDateFormat* formatterFor(std::string_view pattern, WeekRule rule) {
  thread_local std::array<CachedFormatter, 4> cache;
  thread_local std::size_t next = 0;
  for (CachedFormatter& c : cache) {
    if (c.formatter && c.pattern == pattern && c.rule.firstWeekday == rule.firstWeekday &&
        c.rule.minimalDays == rule.minimalDays)
      return c.formatter.get();
  }
  auto made = makeFormatter(pattern, rule);
  if (!made) return nullptr;
  CachedFormatter& slot = cache[next];
  next = (next + 1) % cache.size();
  slot = CachedFormatter{std::string(pattern), rule, std::move(made)};
  return slot.formatter.get();
}

}  // namespace

std::string formatDate(double secondsSince1970, std::string_view pattern, const TimeZone& zone,
                       WeekRule rule) {
  if (pattern.empty()) return {};
  icu::SimpleDateFormat* formatter = formatterFor(pattern, rule);
  if (!formatter) return {};
  // The zone is not part of the cache key, so a cached formatter still carries the zone of its
  // last use until this call.
  formatter->setTimeZone(*zone.rules().zone);
  icu::UnicodeString text;
  formatter->format(clampedMillis(secondsSince1970), text);
  std::string out;
  return text.toUTF8String(out);
}

}  // namespace fdn
