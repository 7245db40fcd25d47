/*
 * Writes a string in the quoted form that the strings-text parser reads back, appending to the
 * caller's buffer.
 */
#include "QuotedText.h"

#include <cstdio>

namespace fdn {

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          // Padding to four digits turns 0x1B into \U001B, so a hex digit that follows cannot be
          // read as part of the escape.
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\U%04X", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace fdn
