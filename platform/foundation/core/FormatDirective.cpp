/*
 * Splits a printf-style format into directives in one pass from left to right, and maps each
 * conversion to the argument type it reads. The scanner's methods share one cursor: each small
 * parser consumes what it recognises and leaves the rest for the next, in the fixed order
 * position, flags, width, precision, length, letter. Text that forms no known conversion merges
 * into the surrounding literal run, so the pieces put together give back the whole format.
 */
#include "FormatDirective.h"

#include <cstring>

namespace fdn {
namespace {

constexpr int kMaxWrittenNumber = 1000000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class DirectiveScanner {
 public:
  explicit DirectiveScanner(std::string_view fmt) : fmt_(fmt) {}

  std::vector<Directive> run() {
    std::vector<Directive> out;
    std::size_t literalStart = 0;
    while (pos_ < fmt_.size()) {
      if (fmt_[pos_] != '%') {
        ++pos_;
        continue;
      }
      std::size_t start = pos_;
      Directive d;
      bool complete = conversion(d);
      // The literal run's start is not moved, so "a%yb" comes out as one piece, not three.
      if (!complete) continue;  // stays part of the literal run
      if (start > literalStart) out.push_back(literal(literalStart, start));
      d.text = fmt_.substr(start, pos_ - start);
      out.push_back(d);
      literalStart = pos_;
    }
    if (literalStart < fmt_.size()) out.push_back(literal(literalStart, fmt_.size()));
    return out;
  }

 private:
  Directive literal(std::size_t from, std::size_t to) const {
    Directive d;
    d.text = fmt_.substr(from, to - from);
    return d;
  }

  // Yields NUL at the end, so the parsers need no bounds checks; a NUL inside the text looks the
  // same to them.
  char peek() const { return pos_ < fmt_.size() ? fmt_[pos_] : '\0'; }

  /// Digits as a number capped at kMaxWrittenNumber.
  int number() {
    long long v = 0;
    while (isDigit(peek())) {
      v = v * 10 + (fmt_[pos_++] - '0');
      // Holding the value just above the cap prevents overflow while the remaining digits are
      // still consumed.
      if (v > kMaxWrittenNumber) v = kMaxWrittenNumber + 1LL;
    }
    return static_cast<int>(v > kMaxWrittenNumber ? kMaxWrittenNumber : v);
  }

  /// "n$" at the cursor: the position, consuming it; else 0, consuming nothing.
  int position() {
    std::size_t save = pos_;
    // A leading 0 is a flag, not a position. For "%5d" the 5 is read, no '$' follows, and the
    // cursor goes back so that amount() can take it as the width.
    if (isDigit(peek()) && peek() != '0') {
      int n = number();
      if (peek() == '$') {
        ++pos_;
        return n;
      }
    }
    pos_ = save;
    return 0;
  }

  Amount amount() {
    Amount a;
    if (peek() == '*') {
      ++pos_;
      a.from = Amount::From::Argument;
      // Stays 0 for a plain '*', which marks it as taking the next argument in sequence.
      a.position = position();
    } else if (isDigit(peek())) {
      a.from = Amount::From::Literal;
      a.value = number();
    }
    return a;
  }

  void lengthModifier(Directive& d) {
    static constexpr const char* kTwo[] = {"hh", "ll"};
    // Two-letter forms go first; otherwise "ll" would be read as "l" and the second l taken for
    // the conversion letter.
    for (const char* two : kTwo) {
      if (fmt_.substr(pos_, 2) == two) {
        d.length = two;
        pos_ += 2;
        return;
      }
    }
    // strchr() also finds the terminator, hence the separate test for NUL.
    if (std::strchr("hlqzjtL", peek()) && peek() != '\0') d.length = std::string(1, fmt_[pos_++]);
  }

  /// Parses the conversion at '%'; false (cursor moved past the '%') when it
  /// is incomplete or unknown.
  bool conversion(Directive& d) {
    std::size_t start = pos_;
    ++pos_;
    d.position = position();
    while (peek() != '\0' && std::strchr("-+ #0'", peek())) d.flags += fmt_[pos_++];
    d.width = amount();
    if (peek() == '.') {
      ++pos_;
      d.precision = amount();
      // A dot without digits means precision 0: "%.f" prints no decimals.
      if (d.precision.from == Amount::From::None) d.precision = {Amount::From::Literal, 0, 0};
    }
    lengthModifier(d);
    char c = peek();
    if (c == '\0' || !std::strchr("diuxXocspfFeEgGaAn%@CS", c)) {
      // Only the '%' is consumed, so a real conversion right after it is still found: in "%y%d"
      // the scan resumes at 'y' and reaches "%d".
      pos_ = start + 1;
      return false;
    }
    ++pos_;
    d.conversion = c;
    return true;
  }

  std::string_view fmt_;
  std::size_t pos_ = 0;
};

// Signed and unsigned conversions share a kind; the sign matters only when the value is printed.
ArgKind integerKind(const std::string& length) {
  if (length == "l") return ArgKind::Long;
  if (length == "ll" || length == "q" || length == "L") return ArgKind::LongLong;
  if (length == "j") return ArgKind::IntMax;
  if (length == "z") return ArgKind::Size;
  if (length == "t") return ArgKind::PtrDiff;
  return ArgKind::Int;  // hh and h arrive promoted to int
}

}  // namespace

std::vector<Directive> parseFormat(std::string_view fmt) { return DirectiveScanner(fmt).run(); }

// Returns false just for "%%", leaving kind untouched. Plain text has conversion 0 and would fall
// to the default, so callers rule it out first.
bool argumentKind(const Directive& d, ArgKind& kind) {
  switch (d.conversion) {
    case '%': return false;
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
      kind = integerKind(d.length);
      return true;
    case 'c': kind = d.length == "l" ? ArgKind::WInt : ArgKind::Int; return true;
    case 'C': kind = ArgKind::Int; return true;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
      kind = d.length == "L" ? ArgKind::LongDouble : ArgKind::Double;
      return true;
    default: kind = ArgKind::Pointer; return true;  // s S p n @
  }
}

}  // namespace fdn
