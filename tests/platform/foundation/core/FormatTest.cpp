/*
 * Checks format and formatv, a printf-style formatter that also prints objects for %@ through a
 * callback. Where the C library knows the same conversion, the expected text comes from snprintf
 * by way of c(); elsewhere it is written out. Tables hold results already formatted, and a loop
 * compares them under a label. Further tests cover text in several encodings, conversions that
 * cannot be read, very large widths and use through a va_list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/core/Format.h"

namespace fdn {
namespace {

struct Obj {
  int id;
};

// The pointer is read as an Obj without a check, so the tests may pass nothing else for %@ with
// this callback. The null case works because format prints (null) without calling it.
std::string describeObj(void* p) { return "<obj " + std::to_string(static_cast<Obj*>(p)->id) + ">"; }

/// The C library's rendering of the same format and arguments.
template <class... A>
std::string c(const char* fmt, A... args) {
  // snprintf cuts the text at 511 characters, so a longer case would compare against a shortened
  // string.
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

struct Case {
  const char* label;
  std::string actual;
  std::string expected;
};

// Narrow length modifiers must cut the argument as C does: %hhd turns 300 into 44 (300 - 256) and
// %hd turns 70000 into 4464 (70000 - 65536). In %2$*1$d the width is argument 1 and the value
// argument 2, so 5 and 42 give 42 padded to five places.
TEST(FormatPrintfConversions, MatchTheCLibrary) {
  // No format in this table uses %@, so the callback stays empty.
  const DescribeObject none;
  const Case cases[] = {
      {"%d", format(none, "%d|%i", -42, 7), c("%d|%i", -42, 7)},
      {"flags", format(none, "[%+d][% d][%-5d][%05d][%+.3d]", 5, 5, 5, -5, 5),
       c("[%+d][% d][%-5d][%05d][%+.3d]", 5, 5, 5, -5, 5)},
      {"%u %x %X %o", format(none, "%u %x %X %o %#x %#o", 4000000000u, 255u, 255u, 8u, 255u, 8u),
       c("%u %x %X %o %#x %#o", 4000000000u, 255u, 255u, 8u, 255u, 8u)},
      {"hh h", format(none, "%hhd %hhu %hd %hu", 300, 300, 70000, 70000),
       c("%hhd %hhu %hd %hu", 300, 300, 70000, 70000)},
      {"l ll", format(none, "%ld %lu %lld %llu %llx", -1L, 1UL << 40, INT64_MIN, UINT64_MAX, UINT64_MAX),
       c("%ld %lu %lld %llu %llx", -1L, 1UL << 40, INT64_MIN, UINT64_MAX, UINT64_MAX)},
      {"z j t", format(none, "%zu %zd %jd %td", SIZE_MAX, static_cast<ssize_t>(-3), INTMAX_MIN,
                       static_cast<std::ptrdiff_t>(-9)),
       c("%zu %zd %jd %td", SIZE_MAX, static_cast<ssize_t>(-3), INTMAX_MIN, static_cast<std::ptrdiff_t>(-9))},
      {"q is ll", format(none, "%qd", -1234567890123LL), "-1234567890123"},
      {"floats", format(none, "%f %.2f %10.3F %e %E %g %G", 3.14159, 2.005, -1.5, 12345.678, 0.00012, 1e20, 1e-5),
       c("%f %.2f %10.3F %e %E %g %G", 3.14159, 2.005, -1.5, 12345.678, 0.00012, 1e20, 1e-5)},
      {"hex floats", format(none, "%a %A", 1.0, -0.5), c("%a %A", 1.0, -0.5)},
      {"long double", format(none, "%Lf %.3Le", 1.25L, 12345.0L), c("%Lf %.3Le", 1.25L, 12345.0L)},
      {"%c", format(none, "[%c][%3c][%-3c]", 'A', 'b', 'c'), c("[%c][%3c][%-3c]", 'A', 'b', 'c')},
      {"%s", format(none, "[%s][%8s][%-8s][%.2s]", "abc", "abc", "abc", "abc"),
       c("[%s][%8s][%-8s][%.2s]", "abc", "abc", "abc", "abc")},
      {"star width and precision", format(none, "[%*d][%-*d][%.*f][%*.*s]", 6, 42, 4, 7, 2, 1.23456, 5, 2, "xyz"),
       c("[%*d][%-*d][%.*f][%*.*s]", 6, 42, 4, 7, 2, 1.23456, 5, 2, "xyz")},
      {"negative star width left-aligns", format(none, "[%*d]", -5, 1), "[1    ]"},
      {"negative star precision is ignored", format(none, "[%.*f]", -1, 1.5), c("[%f]", 1.5)},
      {"percent", format(none, "%lld%% done, 100%%", 75LL), "75% done, 100%"},
      {"positions", format(none, "%2$s %1$s %2$s", "world", "hello"), "hello world hello"},
      {"positional star", format(none, "[%2$*1$d]", 5, 42), "[   42]"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.actual, k.expected) << k.label;
}

// Width and precision apply to the text the callback returns. "<obj 1>" has 7 characters, so %10@
// puts three spaces before it and %-9@ two after it, while %.4@ keeps "<obj" of a longer text. A
// position may be used twice and then describes the same object again.
TEST(FormatObjects, AtSignUsesTheCallback) {
  Obj a{1}, b{22};
  const Case cases[] = {
      {"plain", format(describeObj, "%@ and %@", &a, &b), "<obj 1> and <obj 22>"},
      {"null object", format(describeObj, "[%@]", static_cast<void*>(nullptr)), "[(null)]"},
      {"width", format(describeObj, "[%10@][%-9@]", &a, &a), "[   <obj 1>][<obj 1>  ]"},
      {"precision", format(describeObj, "[%.4@]", &b), "[<obj]"},
      {"mixed with numbers", format(describeObj, "%@ got %lld%% of %s", &b, 75LL, "x"), "<obj 22> got 75% of x"},
      {"position", format(describeObj, "%2$@/%1$d/%2$@", 9, &a), "<obj 1>/9/<obj 1>"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.actual, k.expected) << k.label;
}

TEST(FormatObjects, WithoutACallbackTheObjectPrintsAsAPointer) {
  Obj a{1};
  EXPECT_EQ(format(nullptr, "%@", &a), format(nullptr, "%p", &a));
}

TEST(FormatText, NullPointersWideAndUtf16) {
  // The third and fourth units are a surrogate pair, one character that takes four bytes in UTF-8.
  // With %.3S the output ends after the accented letter and holds no part of that pair.
  const char16_t utf16[] = {u'h', 0x00E9, 0xD83C, 0xDFAC, 0};
  const Case cases[] = {
      {"null %s", format(nullptr, "[%s]", static_cast<char*>(nullptr)), "[(null)]"},
      {"null %p", format(nullptr, "%p", static_cast<void*>(nullptr)), "0x0"},
      {"%p", format(nullptr, "%p", reinterpret_cast<void*>(0x1234)), "0x1234"},
      {"%ls", format(nullptr, "%ls", L"w\u00E9"), "w\xC3\xA9"},
      {"%lc", format(nullptr, "%lc", static_cast<wint_t>(0x4E2D)), "\xE4\xB8\xAD"},
      {"%C", format(nullptr, "%C", 0x00E9), "\xC3\xA9"},
      {"%S", format(nullptr, "%S", utf16), "h\xC3\xA9\xF0\x9F\x8E\xAC"},
      {"%S precision stops at whole characters", format(nullptr, "%.3S", utf16), "h\xC3\xA9"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.actual, k.expected) << k.label;
}

TEST(FormatText, PrecisionNeverReadsPastIt) {
  // There is no terminating zero, so %.3s must stop after three bytes without looking at a fourth.
  const char unterminated[3] = {'a', 'b', 'c'};
  EXPECT_EQ(format(nullptr, "%.3s|%.2s", unterminated, unterminated), "abc|ab");
}

// A conversion that cannot be read is copied as text and takes no argument, so in "%k %d" the 5
// still goes to %d. The first conversion settles whether positions are used, and one of the other
// style is copied. In "%1$d %3$d" nothing tells the type of argument 2, and a va_list cannot step
// over a value of unknown type, so %3$d is copied. %n does take its pointer, which is why the next
// %d prints 2.
TEST(FormatSafety, WhatCannotBeReadSafelyIsCopiedAndReadsNothing) {
  int counter = 99;
  const Case cases[] = {
      {"unknown conversion", format(nullptr, "%k %d", 5), "%k 5"},
      {"unknown after flags", format(nullptr, "%-08y|%s", "ok"), "%-08y|ok"},
      {"trailing percent", format(nullptr, "50%"), "50%"},
      {"incomplete", format(nullptr, "%5 and %l"), "%5 and %l"},
      {"positions mixed with plain", format(nullptr, "%1$d %d", 7), "7 %d"},
      {"plain then positions", format(nullptr, "%d %1$d", 7), "7 %1$d"},
      {"position after a gap", format(nullptr, "%1$d %3$d", 1, 2, 3), "1 %3$d"},
      {"position used with two types", format(nullptr, "%1$d %1$s", 4), "4 %1$s"},
      {"%n writes nothing", format(nullptr, "%d%n%d", 1, &counter, 2), "12"},
      {"starred %%", format(nullptr, "%*% %d", 3), "%*% 3"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.actual, k.expected) << k.label;
  // The counter was passed to %n and must still hold its first value.
  EXPECT_EQ(counter, 99);
}

// The cap holds for a width written in the format and for one taken from an argument, so neither
// can ask for gigabytes of padding.
TEST(FormatSafety, HugeWidthsAreCapped) {
  EXPECT_EQ(format(nullptr, "%99999999d", 1).size(), 1000000u);
  EXPECT_EQ(format(nullptr, "%*d", 2000000000, 1).size(), 1000000u);
}

// Wraps formatv as a variadic caller would, with the list open just for the call. The result goes
// out through a reference.
void callFormatv(std::string& out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  out = formatv(fmt, args, describeObj);
  va_end(args);
}

TEST(FormatSafety, WorksThroughAVaListAndToleratesANullFormat) {
  std::string out;
  Obj a{5};
  callFormatv(out, "%@:%d", &a, 3);
  EXPECT_EQ(out, "<obj 5>:3");
  // The string still holds the earlier result, so an empty value shows that it was replaced.
  callFormatv(out, nullptr);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace fdn
