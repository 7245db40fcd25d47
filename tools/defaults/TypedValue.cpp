/*
 * Turns the words after the key of a write into a typed value and a mode saying how it joins the
 * old one. parseWriteValue decides by the first word: a container flag leads to array or
 * dictionary, a scalar flag to scalar, and a bare word becomes a string. The containers read their
 * elements through item, which moves a shared index past the words it used. Errors are returned as
 * text meant for the user, and nothing here touches a file.
 */
#include "TypedValue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "foundation/core/CivilTime.h"

namespace defaults {
namespace {

fdn::Error invalid(const std::string& what) { return fdn::makeError(what); }

std::string lower(std::string s) {
  // The lambda takes unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Lists -data although scalar refuses it, so the flag is recognised here and gets scalar's "not
// supported" message.
bool isScalarType(const std::string& w) {
  return w == "-string" || w == "-int" || w == "-integer" || w == "-float" || w == "-bool" || w == "-boolean" ||
         w == "-date" || w == "-data";
}

fdn::Result<fdn::Value> scalar(const std::string& type, const std::string& text) {
  if (type == "-string") return fdn::Value(text);
  if (type == "-bool" || type == "-boolean") {
    std::string t = lower(text);
    if (t == "yes" || t == "true" || t == "1") return fdn::Value(true);
    if (t == "no" || t == "false" || t == "0") return fdn::Value(false);
    return invalid(type + " takes YES or NO, not '" + text + "'");
  }
  if (type == "-int" || type == "-integer") {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so the end must be compared too:
    // "12x" reads 12 and is then refused. It takes no leading plus, so "+5" fails, and a number
    // beyond 64 bits comes back as an error, not wrapped.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
      return invalid(type + " takes a whole number in 64 bits, not '" + text + "'");
    return fdn::Value(v);
  }
  if (type == "-float") {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
      return invalid("-float takes a number, not '" + text + "'");
    return fdn::Value(v);
  }
  if (type == "-date") {
    auto date = parseDate(text);
    if (!date) return date.error();
    return fdn::Value(*date);
  }
  return invalid(type + " is not supported (use -string, -int, -float, -bool, -date, -array or -dict)");
}

// One item of an array or a dictionary: an optional type flag, then its text.
fdn::Result<fdn::Value> item(const std::vector<std::string>& words, size_t& i) {
  if (isScalarType(words[i])) {
    if (i + 1 == words.size()) return invalid(words[i] + " needs a value");
    const std::string& type = words[i++];
    return scalar(type, words[i++]);
  }
  // A dash before a digit or a dot is let through, so "-5" and "-.5" are accepted, as strings
  // since they carry no type flag. A lone "-" is a string too.
  if (words[i].size() > 1 && words[i][0] == '-' && !std::isdigit(static_cast<unsigned char>(words[i][1])) &&
      words[i][1] != '.')
    return invalid(words[i] + " is not supported inside an array or a dictionary");
  return fdn::Value(words[i++]);
}

fdn::Result<WriteValue> array(const std::vector<std::string>& words, WriteMode mode) {
  fdn::Array items;
  // Starts after the flag and has no step of its own, because item advances i. With no items the
  // result is an empty array.
  for (size_t i = 1; i < words.size();) {
    auto v = item(words, i);
    if (!v) return v.error();
    items.push_back(std::move(*v));
  }
  return WriteValue{fdn::Value(std::move(items)), mode};
}

fdn::Result<WriteValue> dictionary(const std::vector<std::string>& words, WriteMode mode) {
  fdn::Dictionary entries;
  for (size_t i = 1; i < words.size();) {
    // The key is taken as it stands, so a word such as "-int" in this place is a key, not a flag.
    // {-dict, a, -int, 1, b, two} gives a the integer 1 and b the string "two".
    std::string key = words[i++];
    if (key.empty()) return invalid(words[0] + ": a key must not be empty");
    if (i == words.size()) return invalid(words[0] + ": the key '" + key + "' has no value");
    auto v = item(words, i);
    if (!v) return v.error();
    entries.set(std::move(key), std::move(*v));
  }
  return WriteValue{fdn::Value(std::move(entries)), mode};
}

// Reads a field of fixed width: the number must fill exactly the given characters, so "5:" in a
// two-character field fails.
bool readNumber(const std::string& text, size_t at, size_t digits, int& out) {
  if (at + digits > text.size()) return false;
  auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + digits, out);
  return ec == std::errc() && end == text.data() + at + digits;
}

}  // namespace

fdn::Result<fdn::Date> parseDate(const std::string& text) {
  // "YYYY-MM-DD HH:MM:SS +HHMM" or "YYYY-MM-DDTHH:MM:SSZ"
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, zh = 0, zm = 0;
  // The length test comes first and guards the indexing up to position 18; the && chain stops
  // before a shorter text is read.
  bool shape = text.size() >= 19 && text[4] == '-' && text[7] == '-' && (text[10] == ' ' || text[10] == 'T') &&
               text[13] == ':' && text[16] == ':' && readNumber(text, 0, 4, year) && readNumber(text, 5, 2, month) &&
               readNumber(text, 8, 2, day) && readNumber(text, 11, 2, hour) && readNumber(text, 14, 2, minute) &&
               readNumber(text, 17, 2, second);
  int sign = 1;
  if (shape && text[10] == 'T') {
    // The T form is 20 characters and must end in Z, so its offset stays zero.
    shape = text.size() == 20 && text[19] == 'Z';
  } else if (shape) {
    shape = text.size() == 25 && text[19] == ' ' && (text[20] == '+' || text[20] == '-') &&
            readNumber(text, 21, 2, zh) && readNumber(text, 23, 2, zm);
    if (shape && text[20] == '-') sign = -1;
  }
  // The order matters: daysInMonth is reached only with a month from 1 to 12. A second of 60 is
  // refused.
  if (!shape || month < 1 || month > 12 || day < 1 || day > fdn::daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59 || zh > 23 || zm > 59)
    return invalid("-date takes \"YYYY-MM-DD HH:MM:SS +0000\" or YYYY-MM-DDTHH:MM:SSZ, not '" + text + "'");
  // The offset is subtracted to get UTC. "1970-01-02 01:00:00 +0100" is 86400 + 3600 - 3600 =
  // 86400, and "1970-01-01 00:00:00 -0130" is 0 + 5400 = 5400.
  double seconds = static_cast<double>(fdn::daysFromCivil(year, month, day)) * 86400.0 + hour * 3600 +
                   minute * 60 + second - sign * (zh * 3600 + zm * 60);
  return fdn::Date{seconds};
}

fdn::Result<WriteValue> parseWriteValue(const std::vector<std::string>& words) {
  if (words.empty()) return invalid("write needs a key and a value");
  const std::string& first = words[0];
  if (first == "-array") return array(words, WriteMode::Set);
  if (first == "-array-add") return array(words, WriteMode::ArrayAdd);
  if (first == "-dict") return dictionary(words, WriteMode::Set);
  if (first == "-dict-add") return dictionary(words, WriteMode::DictAdd);
  if (isScalarType(first)) {
    if (words.size() == 1) return invalid(first + " needs a value");
    if (words.size() > 2) return invalid("too many arguments");
    auto v = scalar(first, words[1]);
    if (!v) return v.error();
    return WriteValue{std::move(*v), WriteMode::Set};
  }
  // Refuses an unknown flag instead of storing it as text, but lets "-5" through as a string. Text
  // that looks like a flag needs -string before it.
  if (first.size() > 1 && first[0] == '-' && !std::isdigit(static_cast<unsigned char>(first[1])) && first[1] != '.')
    return invalid("the value type " + first + " is not supported (use -string, -int, -float, -bool, -date, "
                 "-array, -array-add, -dict or -dict-add)");
  if (words.size() > 1) return invalid("too many arguments");
  return WriteValue{fdn::Value(first), WriteMode::Set};
}

}  // namespace defaults
