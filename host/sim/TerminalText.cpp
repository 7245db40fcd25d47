/*
 * Copies text to the output one character at a time, escaping what a terminal would act on.
 * printable() settles bytes below 0x80 itself and asks sequenceLength() about the rest; a length
 * of 0 means the byte is escaped alone. Each round moves on by at least one byte, so the walk ends
 * on broken input too.
 */
#include "sim/TerminalText.h"

#include <cstdio>

namespace host::sim {
namespace {

// The unsigned parameter keeps the escape at two digits; a negative char would be widened to
// ffffff9b.
void escapeByte(std::string& out, unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", c);
  out += text;
}

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none.
size_t sequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // Example: E0 80 AF would be a three-byte spelling of "/"; 80 is below A0, so it is refused.
  if (n == 3 && c == 0xE0 && byte(i + 1) < 0xA0) return 0;  // overlong
  if (n == 3 && c == 0xED && byte(i + 1) >= 0xA0) return 0;  // surrogate
  if (n == 4 && c == 0xF0 && byte(i + 1) < 0x90) return 0;  // overlong
  if (n == 4 && c == 0xF4 && byte(i + 1) >= 0x90) return 0;  // beyond U+10FFFF
  return n;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 0x80) {  // C0 controls and DEL
      escapeByte(out, c);
      ++i;
      continue;
    }
    size_t n = sequenceLength(text, i);
    // Only this byte is given up, and reading resumes at the next: C3 followed by "A" gives \xc3A.
    if (n == 0) {
      escapeByte(out, c);
      ++i;
      continue;
    }
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {  // C1 controls
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
      out += escaped;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace host::sim
