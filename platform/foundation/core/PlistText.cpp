/*
 * Prints a Value tree as indented text. describeValue starts describe at indent 0, and describe
 * appends to one shared string, calling itself for array items and dictionary values with four
 * more spaces. Small helpers format strings, reals and data.
 */
#include "PlistText.h"

#include <charconv>
#include <cstdio>

#include "DateFormat.h"
#include "QuotedText.h"

namespace fdn {
namespace {

bool isBareChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '+' || c == '-' || c == '/' || c == ':' || c == '.';
}

// Dictionary keys and string values both pass through here. An empty string counts as not bare, so
// it shows up as a pair of quotes.
std::string quotedIfNeeded(const std::string& s) {
  bool bare = !s.empty();
  for (char c : s) bare = bare && isBareChar(c);
  if (bare) return s;
  std::string out;
  appendQuoted(out, s);
  return out;
}

std::string real(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

std::string data(const Data& bytes) {
  std::string out = "<";
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    out += buf;
  }
  return out + ">";
}

// The caller has already placed the cursor, so the first line gets no padding; indent applies to
// the closing bracket and, plus four, to the items.
void describe(const Value& v, std::size_t indent, std::string& out) {
  std::string pad(indent, ' ');
  std::string inner(indent + 4, ' ');
  switch (v.type()) {
    case Value::Type::Null: out += "<null>"; break;
    case Value::Type::Bool: out += *v.asBool() ? "1" : "0"; break;
    case Value::Type::Integer: out += std::to_string(*v.asInteger()); break;
    case Value::Type::Real: out += real(*v.asReal()); break;
    case Value::Type::String: out += quotedIfNeeded(*v.asString()); break;
    case Value::Type::Data: out += data(*v.asData()); break;
    case Value::Type::Date:
      out += formatDate(v.asDate()->secondsSince1970, "yyyy-MM-dd HH:mm:ss Z", TimeZone::utc());
      break;
    case Value::Type::Array: {
      const Array& a = *v.asArray();
      out += "(";
      for (std::size_t i = 0; i < a.size(); ++i) {
        // The comma goes before each later item, so none follows the last.
        out += i == 0 ? "\n" : ",\n";
        out += inner;
        describe(a[i], indent + 4, out);
      }
      out += a.empty() ? ")" : "\n" + pad + ")";
      break;
    }
    case Value::Type::Dictionary: {
      out += "{\n";
      for (const auto& [key, item] : *v.asDictionary()) {
        out += inner + quotedIfNeeded(key) + " = ";
        describe(item, indent + 4, out);
        out += ";\n";
      }
      out += pad + "}";
      break;
    }
  }
}

}  // namespace

std::string describeValue(const Value& value) {
  std::string out;
  describe(value, 0, out);
  return out;
}

}  // namespace fdn
