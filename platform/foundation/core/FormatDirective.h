// The parsed pieces of a printf-style format string. Internal to Format.cpp.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fdn {

/// How one argument is read from the va_list.
enum class ArgKind { Int, Long, LongLong, IntMax, Size, PtrDiff, Double, LongDouble, Pointer, WInt };

/// A width or precision: absent, a number written in the format, or taken
/// from an argument.
struct Amount {
  enum class From { None, Literal, Argument } from = From::None;
  int value = 0;     ///< Literal: the number.
  int position = 0;  ///< Argument: 1-based position ("*3$"), 0 for the next one.
};

struct Directive {
  std::string_view text;  ///< As written, from '%' to the conversion letter.
  char conversion = 0;    ///< 0 for literal text.
  std::string flags;
  Amount width;
  Amount precision;
  std::string length;     ///< "", "hh", "h", "l", "ll", "q", "z", "j", "t", "L"
  int position = 0;       ///< 1-based position ("%2$d"), 0 for the next one.
};

/// Splits fmt into literal runs (conversion == 0) and conversions. An
/// incomplete or unknown conversion comes back as literal text.
std::vector<Directive> parseFormat(std::string_view fmt);

/// The kind of argument a conversion reads, or false for "%%" (reads none).
bool argumentKind(const Directive& d, ArgKind& kind);

}  // namespace fdn
