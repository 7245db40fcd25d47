#include "TimeZone.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "Files.h"

namespace fdn {

struct TimeZone::Rules {
  std::string name;
  std::vector<std::int64_t> transitions;     ///< Ascending UTC instants.
  std::vector<std::uint8_t> typeOfTransition;  ///< Index into types, one per transition.
  std::vector<LocalTimeType> types;          ///< At least one; types[0] applies before the first transition.
  std::optional<PosixTzRule> footer;         ///< Applies from the last transition on.
};

namespace {

class ZoneFileReader {
 public:
  ZoneFileReader(std::string_view bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}

  Result<TimeZone::Rules> read() {
    if (bytes_.substr(0, 4) != "TZif") return fail("not a time-zone file");
    Header first;
    if (!header(0, first)) return fail("damaged time-zone file (truncated header)");
    std::size_t firstSize = first.dataSize(4);
    if (bytes_[4] < '2') return block(first, kHeaderSize, 4, false);
    Header second;
    std::size_t at = kHeaderSize + firstSize;
    if (firstSize > bytes_.size() || !header(at, second) || bytes_.substr(at, 4) != "TZif")
      return fail("damaged time-zone file (missing 64-bit block)");
    return block(second, at + kHeaderSize, 8, true);
  }

 private:
  static constexpr std::size_t kHeaderSize = 44;

  struct Header {
    std::uint64_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
    std::size_t dataSize(std::size_t timeSize) const {
      return timecnt * timeSize + timecnt + typecnt * 6 + charcnt + leapcnt * (timeSize + 4) +
             isstdcnt + isutcnt;
    }
  };

  Error fail(std::string_view what) const { return makeError("time zone " + name_ + ": " + std::string(what)); }

  std::uint64_t be(std::size_t at, std::size_t n) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(bytes_[at + i]);
    return v;
  }
  std::int64_t signedBe(std::size_t at, std::size_t n) const {
    std::uint64_t v = be(at, n);
    if (n == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
  }

  bool header(std::size_t at, Header& h) const {
    if (at + kHeaderSize > bytes_.size()) return false;
    std::uint64_t* fields[] = {&h.isutcnt, &h.isstdcnt, &h.leapcnt, &h.timecnt, &h.typecnt, &h.charcnt};
    for (int i = 0; i < 6; ++i) *fields[i] = be(at + 20 + 4 * static_cast<std::size_t>(i), 4);
    // Counts beyond the file's size cannot be genuine; refusing them early
    // also keeps the size arithmetic below far from overflow.
    for (std::uint64_t* f : fields)
      if (*f > bytes_.size()) return false;
    return true;
  }

  Result<TimeZone::Rules> block(const Header& h, std::size_t at, std::size_t timeSize, bool hasFooter) {
    if (h.typecnt == 0 || h.charcnt == 0) return fail("damaged time-zone file (no local time types)");
    if ((h.isstdcnt != 0 && h.isstdcnt != h.typecnt) || (h.isutcnt != 0 && h.isutcnt != h.typecnt))
      return fail("damaged time-zone file (indicator counts)");
    if (at + h.dataSize(timeSize) > bytes_.size()) return fail("damaged time-zone file (truncated data)");
    TimeZone::Rules rules;
    rules.name = name_;
    for (std::uint64_t i = 0; i < h.timecnt; ++i) {
      std::int64_t t = signedBe(at + i * timeSize, timeSize);
      if (!rules.transitions.empty() && t <= rules.transitions.back())
        return fail("damaged time-zone file (transitions out of order)");
      rules.transitions.push_back(t);
    }
    std::size_t indices = at + h.timecnt * timeSize;
    for (std::uint64_t i = 0; i < h.timecnt; ++i) {
      std::uint8_t idx = static_cast<std::uint8_t>(bytes_[indices + i]);
      if (idx >= h.typecnt) return fail("damaged time-zone file (bad type index)");
      rules.typeOfTransition.push_back(idx);
    }
    std::size_t typesAt = indices + h.timecnt;
    std::size_t charsAt = typesAt + h.typecnt * 6;
    std::string_view chars = bytes_.substr(charsAt, h.charcnt);
    for (std::uint64_t i = 0; i < h.typecnt; ++i) {
      std::size_t t = typesAt + i * 6;
      auto offset = static_cast<std::int32_t>(signedBe(t, 4));
      bool dst = bytes_[t + 4] != 0;
      std::size_t abbr = static_cast<unsigned char>(bytes_[t + 5]);
      std::size_t nul = chars.find('\0', abbr);
      if (abbr >= chars.size() || nul == std::string_view::npos)
        return fail("damaged time-zone file (bad abbreviation index)");
      rules.types.push_back({offset, dst, std::string(chars.substr(abbr, nul - abbr))});
    }
    if (hasFooter) {
      std::size_t footerAt = at + h.dataSize(timeSize);
      if (footerAt < bytes_.size() && bytes_[footerAt] == '\n') {
        std::size_t close = bytes_.find('\n', footerAt + 1);
        if (close == std::string_view::npos) return fail("damaged time-zone file (unterminated rule)");
        std::string_view text = bytes_.substr(footerAt + 1, close - footerAt - 1);
        if (!text.empty()) {
          rules.footer = PosixTzRule::parse(text);
          if (!rules.footer) return fail("damaged time-zone file (unreadable rule '" + std::string(text) + "')");
        }
      }
    }
    return rules;
  }

  std::string_view bytes_;
  std::string name_;
};

bool isValidZoneName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '+' || c == '/' || c == '.';
    if (!ok) return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = std::min(name.find('/', start), name.size());
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

TimeZone::Rules fixedRules(std::string name) {
  TimeZone::Rules r;
  r.types.push_back({0, false, name});
  r.name = std::move(name);
  return r;
}

/// The zone name that /etc/localtime links to, or "localtime".
std::string localtimeName() {
  char buf[4096];
  ssize_t n = ::readlink("/etc/localtime", buf, sizeof buf - 1);
  if (n > 0) {
    std::string target(buf, static_cast<std::size_t>(n));
    std::size_t at = target.find("zoneinfo/");
    if (at != std::string::npos) return target.substr(at + 9);
  }
  return "localtime";
}

}  // namespace

TimeZone TimeZone::utc() { return TimeZone(std::make_shared<const Rules>(fixedRules("UTC"))); }

Result<TimeZone> TimeZone::fromZoneFile(std::string_view bytes, std::string name) {
  Result<Rules> rules = ZoneFileReader(bytes, std::move(name)).read();
  if (!rules) return rules.error();
  return TimeZone(std::make_shared<const Rules>(std::move(*rules)));
}

Result<TimeZone> TimeZone::named(std::string_view ianaName, const std::string& zoneinfoDir) {
  if (ianaName == "UTC" || ianaName == "GMT")
    return TimeZone(std::make_shared<const Rules>(fixedRules(std::string(ianaName))));
  std::string name(ianaName);
  if (!isValidZoneName(ianaName)) return makeError("time zone '" + name + "': not a valid zone name");
  Result<std::string> bytes = readWholeFile(zoneinfoDir + "/" + name);
  if (!bytes) return makeError("time zone '" + name + "': unknown (" + bytes.error().message + ")");
  return fromZoneFile(*bytes, name);
}

TimeZone TimeZone::system() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string_view zoneText = tz[0] == ':' ? tz + 1 : tz;
    if (zoneText.starts_with("/")) {
      if (Result<std::string> bytes = readWholeFile(std::string(zoneText)))
        if (Result<TimeZone> zone = fromZoneFile(*bytes, std::string(zoneText))) return *zone;
    } else if (Result<TimeZone> zone = named(zoneText)) {
      return *zone;
    } else if (std::optional<PosixTzRule> rule = PosixTzRule::parse(zoneText)) {
      Rules r = fixedRules(std::string(zoneText));
      r.footer = *rule;
      return TimeZone(std::make_shared<const Rules>(std::move(r)));
    }
  }
  if (Result<std::string> bytes = readWholeFile("/etc/localtime"))
    if (Result<TimeZone> zone = fromZoneFile(*bytes, localtimeName())) return *zone;
  return utc();
}

const std::string& TimeZone::name() const { return rules_->name; }

LocalTimeType TimeZone::at(std::int64_t unixSeconds) const {
  const Rules& r = *rules_;
  if (r.transitions.empty() || unixSeconds < r.transitions.front())
    return r.footer && r.transitions.empty() ? r.footer->at(unixSeconds) : r.types.front();
  if (r.footer && unixSeconds >= r.transitions.back()) return r.footer->at(unixSeconds);
  auto it = std::upper_bound(r.transitions.begin(), r.transitions.end(), unixSeconds);
  std::size_t i = static_cast<std::size_t>(it - r.transitions.begin()) - 1;
  return r.types[r.typeOfTransition[i]];
}

}  // namespace fdn
