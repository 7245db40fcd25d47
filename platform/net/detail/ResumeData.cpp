/*
 * Writes and reads ResumeData as lines of text, and parses the two header forms that carry byte
 * positions. The text is a marker line, seven fixed lines, then one name:value line per request
 * field. encodeResumeData() and decodeResumeData() must agree on the order of those lines, since
 * nothing in the text labels them. Encoding fails with an empty string, decoding and parsing with
 * nullopt.
 */
#include "ResumeData.h"

#include <charconv>
#include <sstream>

namespace net_detail {

namespace {

constexpr const char* kFirstLine = "download resume data 1";

std::optional<std::int64_t> number(std::string_view s) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be one number: "", "12a" and a value too large for 64 bits all give
  // nullopt. A minus sign is accepted, so callers check the range.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool oneLine(const std::string& s) { return s.find('\n') == std::string::npos && s.find('\r') == std::string::npos; }

}  // namespace

std::string ResumeData::rangeOfRest() const {
  // With first 100, held 50 and last 999 this gives "bytes=150-999"; with last -1 it gives
  // "bytes=150-".
  std::string rest = "bytes=" + std::to_string(first + held) + "-";
  return last >= 0 ? rest + std::to_string(last) : rest;
}

std::string encodeResumeData(const ResumeData& d) {
  std::string out = std::string(kFirstLine) + "\n";
  for (const std::string* s : {&d.url, &d.validator, &d.tempHostPath, &d.tempDevicePath}) {
    // A line break inside a value would shift every line after it when decoded.
    if (!oneLine(*s)) return "";
  }
  out += d.url + "\n" + d.validator + "\n" + std::to_string(d.first) + "\n" + std::to_string(d.last) + "\n" +
         std::to_string(d.held) + "\n" + d.tempHostPath + "\n" + d.tempDevicePath + "\n";
  for (const auto& [name, value] : d.fields) {
    // Decoding splits at the first colon, so a name can't contain one, while a value can.
    if (!oneLine(name) || !oneLine(value) || name.find(':') != std::string::npos) return "";
    out += name + ":" + value + "\n";
  }
  return out;
}

std::optional<ResumeData> decodeResumeData(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kFirstLine) return std::nullopt;
  ResumeData d;
  std::string first, last, held;
  for (std::string* field : {&d.url, &d.validator, &first, &last, &held, &d.tempHostPath, &d.tempDevicePath}) {
    if (!std::getline(in, *field)) return std::nullopt;
  }
  auto f = number(first), l = number(last), h = number(held);
  // last is inclusive: with first 0 and last 99, held may be at most 100.
  if (!f || !l || !h || *f < 0 || *h <= 0 || (*l >= 0 && *f + *h > *l + 1) || d.tempHostPath.empty()) {
    return std::nullopt;
  }
  d.first = *f;
  d.last = *l;
  d.held = *h;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) return std::nullopt;
    d.fields.emplace_back(line.substr(0, colon), line.substr(colon + 1));
  }
  return d;
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseRangeRequest(const std::string& value) {
  constexpr std::string_view unit = "bytes=";
  std::string_view v(value);
  if (!v.starts_with(unit)) return std::nullopt;
  v.remove_prefix(unit.size());
  auto dash = v.find('-');
  // A dash in front is a suffix request such as "bytes=-500", which has no first byte.
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  auto first = number(v.substr(0, dash));
  std::string_view rest = v.substr(dash + 1);
  auto last = rest.empty() ? std::optional<std::int64_t>(-1) : number(rest);
  // Several ranges fail here too: for "bytes=0-1,5-6" the text after the first dash is "1,5-6",
  // not a number.
  if (!first || !last || *first < 0 || (*last >= 0 && *last < *first)) return std::nullopt;
  return std::pair{*first, *last};
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseContentRangeSpan(const std::string& value) {
  constexpr std::string_view unit = "bytes ";
  std::string_view v(value);
  if (!v.starts_with(unit)) return std::nullopt;
  v.remove_prefix(unit.size());
  auto dash = v.find('-');
  auto slash = v.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  auto first = number(v.substr(0, dash));
  auto last = number(v.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *first < 0 || *last < *first) return std::nullopt;
  return std::pair{*first, *last};
}

}  // namespace net_detail
