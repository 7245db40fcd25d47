/*
 * Parses a POSIX TZ string such as EST5EDT,M3.2.0,M11.1.0 and tells which local time applies at an
 * instant. parse drives a Scanner from left to right and stores the standard type, the optional
 * daylight type and the two yearly changes. at() later turns those changes into UTC instants for
 * the year in question and compares. Offsets are kept as seconds east of UTC, the reverse of the
 * sign in the text.
 */
#include "PosixTzRule.h"

#include <cctype>

#include "CivilTime.h"

namespace fdn {
namespace {

constexpr std::int64_t kDay = 86400;

// A cursor over the text. A reader that fails returns nullopt without going back, so the caller
// has to give up the parse.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  bool atEnd() const { return pos_ >= s_.size(); }
  // The NUL returned at the end matches no digit, letter or expected sign, so the readers stop
  // there without bounds checks of their own.
  char peek() const { return atEnd() ? '\0' : s_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }

  std::optional<std::string> name() {
    std::size_t start = pos_;
    if (take('<')) {
      while (!atEnd() && peek() != '>') {
        char c = peek();
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return std::nullopt;
        ++pos_;
      }
      // Five characters with the brackets means at least three inside: <+03> yields +03.
      if (!take('>') || pos_ - start < 5) return std::nullopt;
      return std::string(s_.substr(start + 1, pos_ - start - 2));
    }
    while (std::isalpha(static_cast<unsigned char>(peek()))) ++pos_;
    if (pos_ - start < 3) return std::nullopt;
    return std::string(s_.substr(start, pos_ - start));
  }

  std::optional<int> number(int maxDigits) {
    int value = 0, digits = 0;
    while (digits < maxDigits && std::isdigit(static_cast<unsigned char>(peek()))) {
      value = value * 10 + (s_[pos_++] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
  }

  /// [+-]hh[:mm[:ss]] in seconds, sign applied; hours up to maxHours.
  std::optional<std::int32_t> duration(int maxHours) {
    // A plus sign is optional and is simply skipped.
    int sign = take('-') ? -1 : (take('+'), 1);
    std::optional<int> h = number(3);
    if (!h || *h > maxHours) return std::nullopt;
    int m = 0, sec = 0;
    if (take(':')) {
      std::optional<int> mm = number(2);
      if (!mm || *mm > 59) return std::nullopt;
      m = *mm;
      if (take(':')) {
        std::optional<int> ss = number(2);
        if (!ss || *ss > 59) return std::nullopt;
        sec = *ss;
      }
    }
    // The sign covers the minutes and seconds too: -5:30 is -19800, not -16200.
    return sign * (*h * 3600 + m * 60 + sec);
  }

  std::optional<PosixTzRule::Change> change() {
    using Kind = PosixTzRule::Change::Kind;
    PosixTzRule::Change c;
    if (take('J')) {
      std::optional<int> n = number(3);
      if (!n || *n < 1 || *n > 365) return std::nullopt;
      c.kind = Kind::JulianNoLeap;
      c.day = *n;
    } else if (take('M')) {
      std::optional<int> m = number(2);
      if (!m || *m < 1 || *m > 12 || !take('.')) return std::nullopt;
      std::optional<int> w = number(1);
      if (!w || *w < 1 || *w > 5 || !take('.')) return std::nullopt;
      std::optional<int> d = number(1);
      if (!d || *d > 6) return std::nullopt;
      // The order is kind, day, week, month, seconds, the reverse of the text's month.week.day;
      // 7200 is the default of 02:00.
      c = {Kind::MonthWeekDay, *d, *w, *m, 7200};
    } else {
      std::optional<int> n = number(3);
      if (!n || *n > 365) return std::nullopt;
      c.kind = Kind::ZeroBased;
      c.day = *n;
    }
    if (take('/')) {
      std::optional<std::int32_t> t = duration(167);
      if (!t) return std::nullopt;
      c.secondsOfDay = *t;
    }
    return c;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

std::int64_t dayOfChange(const PosixTzRule::Change& c, std::int64_t year) {
  using Kind = PosixTzRule::Change::Kind;
  std::int64_t jan1 = daysFromCivil(year, 1, 1);
  switch (c.kind) {
    case Kind::JulianNoLeap:
      // This form never counts February 29, so from day 60 on a leap year needs one day more: J60
      // is March 1 in every year.
      return jan1 + c.day - 1 + (isLeapYear(year) && c.day >= 60 ? 1 : 0);
    case Kind::ZeroBased:
      // February 29 does count here: day 59 is February 29 in a leap year and March 1 otherwise.
      return jan1 + c.day;
    case Kind::MonthWeekDay: {
      std::int64_t first = daysFromCivil(year, c.month, 1);
      // Adding 7 keeps the remainder from going negative. For M3.2.0 in 2024, March 1 is a Friday
      // (5), so the first Sunday is 1 + 2 = 3 and the second is the 10th.
      int firstMatch = 1 + (c.day - weekdayFromDays(first) + 7) % 7;
      // Week 5 means the last one: M10.5.0 in 2024 gives 6 + 28 = 34, which the loop brings back
      // to October 27.
      int dom = firstMatch + (c.week - 1) * 7;
      while (dom > daysInMonth(year, c.month)) dom -= 7;
      return first + dom - 1;
    }
  }
  return jan1;
}

}  // namespace

std::optional<PosixTzRule> PosixTzRule::parse(std::string_view text) {
  Scanner in(text);
  PosixTzRule rule;
  std::optional<std::string> stdName = in.name();
  std::optional<std::int32_t> stdOffset = stdName ? in.duration(24) : std::nullopt;
  if (!stdOffset) return std::nullopt;
  // The text counts hours west of UTC as positive, so EST5 is stored as -18000.
  rule.standard_ = {-*stdOffset, false, *stdName};
  if (in.atEnd()) return rule;

  std::optional<std::string> dstName = in.name();
  if (!dstName) return std::nullopt;
  // Without an offset of its own, daylight time is one hour ahead of standard time.
  std::int32_t dstOffset = rule.standard_.utcOffset + 3600;
  if (!in.atEnd() && in.peek() != ',') {
    std::optional<std::int32_t> off = in.duration(24);
    if (!off) return std::nullopt;
    dstOffset = -*off;
  }
  rule.daylight_ = LocalTimeType{dstOffset, true, *dstName};
  // Used when the text gives no changes: second Sunday of March to first Sunday of November, both
  // at 02:00.
  rule.start_ = {Change::Kind::MonthWeekDay, 0, 2, 3, 7200};
  rule.end_ = {Change::Kind::MonthWeekDay, 0, 1, 11, 7200};
  if (in.take(',')) {
    std::optional<Change> start = in.change();
    // A bad start, a missing comma or a bad end all leave end empty, so one check covers them.
    std::optional<Change> end = start && in.take(',') ? in.change() : std::nullopt;
    if (!end) return std::nullopt;
    rule.start_ = *start;
    rule.end_ = *end;
  }
  if (!in.atEnd()) return std::nullopt;
  return rule;
}

std::int64_t PosixTzRule::changeInstant(const Change& change, std::int64_t year,
                                        std::int32_t offsetBefore) const {
  // The change time is read on the clock in force before it: 02:00 at offset -18000 is 07:00 UTC.
  return dayOfChange(change, year) * kDay + change.secondsOfDay - offsetBefore;
}

LocalTimeType PosixTzRule::at(std::int64_t unixSeconds) const {
  if (!daylight_) return standard_;
  std::int64_t year = civilFromDays(floorDiv(unixSeconds + standard_.utcOffset, kDay)).year;
  std::int64_t start = changeInstant(start_, year, standard_.utcOffset);
  // Daylight time is still in force when it ends, hence its offset here and the standard one for
  // start.
  std::int64_t end = changeInstant(end_, year, daylight_->utcOffset);
  // When start falls later in the year than end, as in southern zones, daylight time is everything
  // outside the stretch from end to start.
  bool inDst = start < end ? (unixSeconds >= start && unixSeconds < end)
                           : !(unixSeconds >= end && unixSeconds < start);
  return inDst ? *daylight_ : standard_;
}

}  // namespace fdn
