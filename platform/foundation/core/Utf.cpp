/*
 * Checks UTF-8, encodes single code points and converts UTF-16 to UTF-8. The checker takes a
 * sequence's length from its lead byte and then tests the bytes after it. The converter joins
 * surrogate pairs and refuses lone halves, so what it passes to appendUtf8() meets that function's
 * precondition.
 */
#include "Utf.h"

#include <cstdint>
#include <cstdio>

namespace fdn {
namespace {

/// Length of the sequence led by byte b, or 0 for a byte that cannot lead.
int sequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  // C0 and C1 are left out because they could only lead overlong forms of ASCII; leads above F4
  // would pass U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

/// Whether the second byte is allowed after the lead (excludes overlong forms,
/// surrogates and values past U+10FFFF).
bool secondByteAllowed(unsigned char lead, unsigned char second) {
  // E0 and F0 have a lower limit against overlong forms. ED stops at 9F because ED A0 would begin
  // U+D800, and F4 stops at 8F, the end of U+10FFFF.
  switch (lead) {
    case 0xE0: return second >= 0xA0;
    case 0xED: return second <= 0x9F;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second <= 0x8F;
    default: return true;
  }
}

std::string hex4(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", value & 0xFFFFu);
  return buf;
}

}  // namespace

std::optional<std::size_t> findInvalidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    int len = sequenceLength(lead);
    // A sequence cut off by the end of the text is reported at its lead byte, as is one with a bad
    // later byte.
    if (len == 0 || i + len > text.size()) return i;
    for (int k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(text[i + k]);
      if (!isContinuation(b) || (k == 1 && !secondByteAllowed(lead, b))) return i;
    }
    i += static_cast<std::size_t>(len);
  }
  return std::nullopt;
}

// The lead byte takes the top bits and each later byte six more: U+20AC splits into 2, 02 and 2C,
// giving E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

Result<std::string> decodeUtf16(std::string_view bytes, ByteOrder order) {
  std::size_t line = 1;
  // An even size also keeps unitAt(), which reads two bytes, within the text.
  if (bytes.size() % 2 != 0)
    return makeError("UTF-16 text has an odd number of bytes (" + std::to_string(bytes.size()) + ")");
  auto unitAt = [&](std::size_t i) -> std::uint16_t {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    return order == ByteOrder::LittleEndian ? static_cast<std::uint16_t>(b0 | (b1 << 8))
                                            : static_cast<std::uint16_t>((b0 << 8) | b1);
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint16_t unit = unitAt(i);
    char32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high half at the very end gets 0 as its partner, which fails the range test below like
      // any other wrong unit.
      std::uint16_t low = i + 2 < bytes.size() ? unitAt(i + 2) : 0;
      if (low < 0xDC00 || low > 0xDFFF)
        return makeError("unpaired UTF-16 surrogate " + hex4(unit) + " at line " + std::to_string(line));
      // For example D834 DD1E gives 0x10000 + 0xD000 + 0x11E = U+1D11E.
      cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
      // Steps over the low half; the loop's own step covers the high one.
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return makeError("unpaired UTF-16 surrogate " + hex4(unit) + " at line " + std::to_string(line));
    }
    if (cp == '\n') ++line;
    appendUtf8(out, cp);
  }
  return out;
}

}  // namespace fdn
