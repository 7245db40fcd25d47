/*
 * Formats in three stages: parseFormat() splits the text into directives, bindArguments() pairs
 * each with its values from the va_list, and render() turns each pair into text that formatv()
 * joins. All arguments are read before anything is rendered, because a va_list can be walked only
 * forwards and with the right type at each step. A conversion that cannot be bound is marked
 * literal and comes out as written. Numbers go to snprintf through a rebuilt directive, while
 * strings, characters and objects are cut and padded here, with widths and precisions counted in
 * UTF-8 bytes.
 */
#include "Format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <optional>

#include "FormatDirective.h"
#include "Utf.h"

namespace fdn {
namespace {

// Bounds the values that come from '*' arguments; FormatDirective.cpp applies the same limit to
// written digits.
constexpr int kMaxAmount = 1000000;

/// One argument as read from the va_list; which member is set follows kind.
struct Arg {
  ArgKind kind = ArgKind::Int;
  std::intmax_t integer = 0;
  double real = 0;
  long double longReal = 0;
  void* pointer = nullptr;
};

// The va_list is taken by reference so that the caller's cursor moves on. The kind must match what
// was passed, since va_arg has no way to check it. Integers are widened to intmax_t here and cut
// back to their length by asSigned() or asUnsigned() when printed.
Arg readArg(ArgKind kind, va_list& args) {
  Arg a;
  a.kind = kind;
  switch (kind) {
    case ArgKind::Int: a.integer = va_arg(args, int); break;
    case ArgKind::Long: a.integer = va_arg(args, long); break;
    case ArgKind::LongLong: a.integer = va_arg(args, long long); break;
    case ArgKind::IntMax: a.integer = va_arg(args, std::intmax_t); break;
    case ArgKind::Size: a.integer = static_cast<std::intmax_t>(va_arg(args, std::size_t)); break;
    case ArgKind::PtrDiff: a.integer = va_arg(args, std::ptrdiff_t); break;
    case ArgKind::Double: a.real = va_arg(args, double); break;
    case ArgKind::LongDouble: a.longReal = va_arg(args, long double); break;
    case ArgKind::Pointer: a.pointer = va_arg(args, void*); break;
    case ArgKind::WInt: a.integer = static_cast<std::intmax_t>(va_arg(args, std::wint_t)); break;
  }
  return a;
}

/// The arguments one conversion uses, resolved.
struct Bound {
  // Points into the directive vector, which must outlive the bindings; formatv() keeps both as
  // locals.
  const Directive* d = nullptr;
  bool literal = true;  ///< Printed as written, reads nothing.
  Arg width, precision, value;
};

// ---- binding arguments to conversions ----

bool takesArgument(const Directive& d) { return d.conversion != 0 && d.conversion != '%'; }

// One position anywhere is enough, so "%*2$d" counts as positional although its value has none;
// conforms() then refuses it for the mix.
bool usesPositions(const Directive& d) {
  return d.position > 0 || (d.width.from == Amount::From::Argument && d.width.position > 0) ||
         (d.precision.from == Amount::From::Argument && d.precision.position > 0);
}

/// Whether every argument reference of d is of one style (all positional or
/// all sequential) and, for %%, that it references none.
bool conforms(const Directive& d, bool positional) {
  auto ok = [&](const Amount& a) {
    return a.from != Amount::From::Argument || (positional ? a.position > 0 : a.position == 0);
  };
  if (d.conversion == '%')
    return d.position == 0 && d.width.from != Amount::From::Argument &&
           d.precision.from != Amount::From::Argument;
  return (positional ? d.position > 0 : d.position == 0) && ok(d.width) && ok(d.precision);
}

// Width, precision, value is the order in which C passes them: "%*.*f" takes two ints and then the
// double.
void bindSequential(std::vector<Bound>& bound, va_list& args) {
  for (Bound& b : bound) {
    if (!b.literal && takesArgument(*b.d)) {
      if (b.d->width.from == Amount::From::Argument) b.width = readArg(ArgKind::Int, args);
      if (b.d->precision.from == Amount::From::Argument) b.precision = readArg(ArgKind::Int, args);
      ArgKind kind{};
      argumentKind(*b.d, kind);
      b.value = readArg(kind, args);
    }
  }
}

void bindPositional(std::vector<Bound>& bound, va_list& args) {
  // Every position's type must be known before any is read, and a position's
  // type must not change between uses; anything else is printed as written.
  std::map<int, ArgKind> kinds;
  // The first use of a position fixes its kind. In "%1$d %1$s" the second claim asks for a pointer
  // where an int is recorded, so that conversion becomes literal.
  auto claim = [&](int pos, ArgKind kind) {
    auto [it, added] = kinds.emplace(pos, kind);
    return added || it->second == kind;
  };
  for (Bound& b : bound) {
    if (b.literal || !takesArgument(*b.d)) continue;
    ArgKind kind{};
    argumentKind(*b.d, kind);
    bool ok = claim(b.d->position, kind);
    // The claim stands before "&& ok" so that it is made even after an earlier one failed.
    if (b.d->width.from == Amount::From::Argument) ok = claim(b.d->width.position, ArgKind::Int) && ok;
    if (b.d->precision.from == Amount::From::Argument)
      ok = claim(b.d->precision.position, ArgKind::Int) && ok;
    if (!ok) b.literal = true;
  }
  // Skipping an argument needs its type, so reading stops before the first unnamed position. "%1$d
  // %3$d" reads just position 1, and the second conversion fails its fetch below and is printed as
  // written.
  int contiguous = 0;
  while (kinds.count(contiguous + 1)) ++contiguous;
  std::map<int, Arg> values;
  for (int pos = 1; pos <= contiguous; ++pos) values[pos] = readArg(kinds[pos], args);
  auto fetch = [&](int pos, Arg& out) {
    auto it = values.find(pos);
    if (it == values.end() || it->second.kind != kinds[pos]) return false;
    out = it->second;
    return true;
  };
  for (Bound& b : bound) {
    if (b.literal || !takesArgument(*b.d)) continue;
    bool ok = fetch(b.d->position, b.value);
    if (b.d->width.from == Amount::From::Argument) ok = fetch(b.d->width.position, b.width) && ok;
    if (b.d->precision.from == Amount::From::Argument)
      ok = fetch(b.d->precision.position, b.precision) && ok;
    ArgKind kind{};
    argumentKind(*b.d, kind);
    if (!ok || b.value.kind != kind) b.literal = true;
  }
}

std::vector<Bound> bindArguments(const std::vector<Directive>& directives, va_list& args) {
  std::vector<Bound> bound(directives.size());
  std::optional<bool> positional;
  for (std::size_t i = 0; i < directives.size(); ++i) {
    const Directive& d = directives[i];
    bound[i].d = &d;
    if (d.conversion == 0) continue;
    // The first conversion that takes an argument sets the style for the whole format. In "%d
    // %2$s" that is sequential, so "%2$s" stays literal and consumes nothing. A "%%" does not
    // decide, as it takes no argument.
    if (!positional && takesArgument(d)) positional = usesPositions(d);
    bound[i].literal = !conforms(d, positional.value_or(false));
  }
  if (positional.value_or(false)) {
    bindPositional(bound, args);
  } else {
    bindSequential(bound, args);
  }
  return bound;
}

// ---- rendering ----

struct Layout {
  std::string flags;
  std::optional<int> width;
  std::optional<int> precision;
  bool leftAlign() const { return flags.find('-') != std::string::npos; }
};

Layout layoutOf(const Bound& b) {
  Layout l;
  l.flags = b.d->flags;
  const Amount& w = b.d->width;
  if (w.from == Amount::From::Literal) l.width = w.value;
  if (w.from == Amount::From::Argument) {
    std::intmax_t v = b.width.integer;
    // A negative '*' width means left alignment, as in C: -5 becomes the flag '-' and width 5.
    // Negating in intmax_t also holds for the smallest int.
    if (v < 0) {
      l.flags += '-';
      v = -v;
    }
    l.width = static_cast<int>(v > kMaxAmount ? kMaxAmount : v);
  }
  const Amount& p = b.d->precision;
  if (p.from == Amount::From::Literal) l.precision = p.value;
  // A negative '*' precision counts as none given, so the optional stays empty.
  if (p.from == Amount::From::Argument && b.precision.integer >= 0)
    l.precision = static_cast<int>(b.precision.integer > kMaxAmount ? kMaxAmount : b.precision.integer);
  return l;
}

// Compares bytes, not characters: "é" takes two bytes, so width 3 adds one space.
std::string padded(std::string s, const Layout& l) {
  if (l.width && s.size() < static_cast<std::size_t>(*l.width)) {
    std::string fill(static_cast<std::size_t>(*l.width) - s.size(), ' ');
    s = l.leftAlign() ? s + fill : fill + s;
  }
  return s;
}

/// Runs snprintf on a rebuilt directive with one value.
template <class T>
std::string cFormat(const Layout& l, const char* length, char conversion, T value) {
  std::string directive = "%" + l.flags;
  if (l.width) directive += std::to_string(*l.width);
  if (l.precision) directive += "." + std::to_string(*l.precision);
  directive += length;
  directive += conversion;
  // The first call only measures. A result of 0 is legitimate, as for "%.0d" with the value 0, and
  // gives an empty string like an error does.
  int n = std::snprintf(nullptr, 0, directive.c_str(), value);
  if (n <= 0) return {};
  // One byte more for the terminator that snprintf writes; the resize drops it again.
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), directive.c_str(), value);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Narrows to the type the length names before cFormat() prints it as intmax_t: 300 with "hh"
// prints 44. Longer lengths need no narrowing.
std::intmax_t asSigned(std::intmax_t v, const std::string& length) {
  if (length == "hh") return static_cast<signed char>(v);
  if (length == "h") return static_cast<short>(v);
  if (length.empty()) return static_cast<int>(v);
  if (length == "l") return static_cast<long>(v);
  return v;
}

// Without the narrowing, an int of -1 would keep its sign extension, and "%x" would print sixteen
// f's in place of eight.
std::uintmax_t asUnsigned(std::intmax_t v, const std::string& length) {
  if (length == "hh") return static_cast<unsigned char>(v);
  if (length == "h") return static_cast<unsigned short>(v);
  if (length.empty()) return static_cast<unsigned int>(v);
  if (length == "l") return static_cast<unsigned long>(v);
  return static_cast<std::uintmax_t>(v);
}

// Surrogate halves and values above 0x10FFFF have no UTF-8 form and become U+FFFD.
char32_t validCodePoint(std::uintmax_t cp) {
  bool ok = cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  return ok ? static_cast<char32_t>(cp) : U'\uFFFD';
}

/// Appends code points while the UTF-8 result stays within limit bytes.
struct BoundedUtf8 {
  std::optional<int> limit;
  std::string out;
  bool add(char32_t cp) {
    std::string piece;
    appendUtf8(piece, validCodePoint(cp));
    // A character that does not fit whole is left out, never split: with limit 4, "é" (2 bytes)
    // fits and a following "€" (3 bytes) is refused. Callers stop at the first refusal, so no
    // shorter, later character slips in.
    if (limit && out.size() + piece.size() > static_cast<std::size_t>(*limit)) return false;
    out += piece;
    return true;
  }
};

std::string wideString(const wchar_t* s, const Layout& l) {
  BoundedUtf8 b{l.precision, {}};
  for (; *s && b.add(static_cast<char32_t>(*s)); ++s) {
  }
  return b.out;
}

std::string utf16String(const char16_t* s, const Layout& l) {
  BoundedUtf8 b{l.precision, {}};
  for (; *s; ++s) {
    char32_t cp = *s;
    // Looking at s[1] is within bounds because *s is not the terminator. A half without its
    // partner falls through to add(), which prints U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[1] - 0xDC00);
      if (!b.add(cp)) break;
      ++s;
      continue;
    }
    if (!b.add(cp)) break;
  }
  return b.out;
}

std::string narrowString(const char* s, const Layout& l) {
  // With a precision the text needs no terminator, as long as that many bytes are readable;
  // strnlen() looks no further.
  std::size_t n = l.precision ? strnlen(s, static_cast<std::size_t>(*l.precision)) : std::strlen(s);
  return std::string(s, n);
}

std::string pointerText(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%jx", static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(p)));
  return buf;
}

// Used for objects and "(null)", whose text exists before the precision applies: "%.3s" with null
// prints "(nu".
std::string truncated(std::string s, const Layout& l) {
  if (l.precision && s.size() > static_cast<std::size_t>(*l.precision)) s.resize(static_cast<std::size_t>(*l.precision));
  return s;
}

std::string render(const Bound& b, const DescribeObject& describe) {
  const Directive& d = *b.d;
  // Must come first: plain text and refused conversions have no bound values to print.
  if (d.conversion == 0 || b.literal) return std::string(d.text);
  Layout l = layoutOf(b);
  const Arg& v = b.value;
  switch (d.conversion) {
    case '%': return "%";
    case 'd': case 'i': return cFormat(l, "j", d.conversion, asSigned(v.integer, d.length));
    case 'u': case 'x': case 'X': case 'o':
      return cFormat(l, "j", d.conversion, asUnsigned(v.integer, d.length));
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
      if (v.kind == ArgKind::LongDouble) return cFormat(l, "L", d.conversion, v.longReal);
      return cFormat(l, "", d.conversion, v.real);
    case 'c':
      if (d.length == "l") {
        std::string s;
        appendUtf8(s, validCodePoint(static_cast<std::uintmax_t>(v.integer)));
        return padded(s, l);
      }
      // The string is built with a count, so a zero character is kept as a byte in the output.
      return padded(std::string(1, static_cast<char>(static_cast<unsigned char>(v.integer))), l);
    case 'C': {
      std::string s;
      // One 16-bit unit stands alone here, so a surrogate half becomes U+FFFD.
      appendUtf8(s, validCodePoint(static_cast<char16_t>(v.integer)));
      return padded(s, l);
    }
    case 's':
      if (!v.pointer) return padded(truncated("(null)", l), l);
      if (d.length == "l") return padded(wideString(static_cast<const wchar_t*>(v.pointer), l), l);
      return padded(narrowString(static_cast<const char*>(v.pointer), l), l);
    case 'S':
      if (!v.pointer) return padded(truncated("(null)", l), l);
      return padded(utf16String(static_cast<const char16_t*>(v.pointer), l), l);
    case '@':
      if (!v.pointer) return padded(truncated("(null)", l), l);
      return padded(truncated(describe ? describe(v.pointer) : pointerText(v.pointer), l), l);
    // Of the layout only the width and the '-' flag take effect on pointers.
    case 'p': return padded(pointerText(v.pointer), l);
    // The binding step has already consumed the pointer, so later arguments stay in step; it is
    // not written through.
    case 'n': return {};
  }
  return std::string(d.text);
}

}  // namespace

std::string formatv(const char* fmt, va_list args, const DescribeObject& describeObject) {
  if (!fmt) return {};
  std::vector<Directive> directives = parseFormat(fmt);
  va_list copy;
  // Copying leaves the caller's list unread. It also gives a real va_list to pass by reference:
  // where that type is an array, a parameter of it is only a pointer.
  va_copy(copy, args);
  std::vector<Bound> bound = bindArguments(directives, copy);
  va_end(copy);
  std::string out;
  for (const Bound& b : bound) out += render(b, describeObject);
  return out;
}

std::string format(const DescribeObject& describeObject, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = formatv(fmt, args, describeObject);
  va_end(args);
  return out;
}

}  // namespace fdn
