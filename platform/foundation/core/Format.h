// printf-style formatting with one addition: %@ prints an object, described by
// a callback that the caller supplies (the Foundation layer passes one that
// sends the object -description).
//
//   std::string s = fdn::format(describe, "%@ got %lld%% of %s", obj, 75LL, "x");
//
// Supported: the conversions d i u x X o c s p f F e E g G a A n % plus
// %@ (object; a null object prints "(null)"), %C (a 16-bit character) and
// %S (a NUL-terminated 16-bit string); flags - + space # 0 '; width and
// precision as digits or *; length modifiers hh h l ll q (= ll) z j t L;
// positions (%2$s, *3$), when every argument-taking conversion uses them.
// %n reads its pointer and writes nothing. A null %s prints "(null)".
//
// Only the arguments that the format names are read, each with the type the
// format gives it; a conversion that cannot be read safely (an unknown
// conversion letter, positions mixed with plain conversions, a position
// after a gap) is copied to the output as written and reads nothing. Widths
// and precisions are capped at 1,000,000.
//
// Thread-safety: reentrant; the callback runs on the calling thread.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

namespace fdn {

/// Turns an object pointer (never null) into its text.
using DescribeObject = std::function<std::string(void* object)>;

/// Formats fmt with args. Without a callback, %@ prints the pointer in %p form.
std::string formatv(const char* fmt, va_list args, const DescribeObject& describeObject);

std::string format(const DescribeObject& describeObject, const char* fmt, ...);

}  // namespace fdn
