/*
 * Boxes a boolean, integer or floating-point value and converts it on request. The factories put a
 * Real's value in d_ and a Bool's or Integer's in i_, so conversions consult kind_ first to pick
 * the field that counts.
 */
#include "foundation/NSNumber.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/NSString.h"

RT_DEFINE_CLASS(NSNumber) {
  b.method<&NSNumber::intValue>("intValue");
  b.method<&NSNumber::longLongValue>("longLongValue");
  b.method<&NSNumber::doubleValue>("doubleValue");
  b.method<&NSNumber::floatValue>("floatValue");
  b.method<&NSNumber::boolValue>("boolValue");
  b.method<&NSNumber::stringValue>("stringValue");
  b.method<&NSNumber::stringValue>("description");
  b.method<&NSNumber::isEqual>("isEqual:");
}

namespace {
template <class T>
T truncated(double d) {
  if (std::isnan(d)) return 0;
  // For long long, max() becomes 2^63 as a double, so >= also stops 2^63 itself, whose cast would
  // be undefined.
  if (d >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(d);  // truncates toward zero
}
}  // namespace

Ref<NSNumber> NSNumber::numberWithDouble(double v) { return make<NSNumber>(Kind::Real, 0, v); }
Ref<NSNumber> NSNumber::numberWithFloat(float v) { return make<NSNumber>(Kind::Real, 0, double(v)); }
Ref<NSNumber> NSNumber::numberWithInt(int v) { return make<NSNumber>(Kind::Integer, v, 0.0); }
Ref<NSNumber> NSNumber::numberWithLongLong(long long v) { return make<NSNumber>(Kind::Integer, v, 0.0); }
Ref<NSNumber> NSNumber::numberWithBool(bool v) { return make<NSNumber>(Kind::Bool, v ? 1 : 0, 0.0); }

int NSNumber::intValue() const {
  if (kind_ == Kind::Real) return truncated<int>(d_);
  if (i_ > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (i_ < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(i_);
}

long long NSNumber::longLongValue() const {
  return kind_ == Kind::Real ? truncated<long long>(d_) : i_;
}

Ref<NSString> NSNumber::stringValue() const {
  if (kind_ != Kind::Real) return NSString::format("%lld", i_);
  // Seventeen significant digits let a finite double be read back exactly; 0.1 therefore prints as
  // 0.10000000000000001.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d_);
  return ns(buf);
}

bool NSNumber::isEqual(id other) const {
  auto* n = kindCast<NSNumber>(other);
  // Both views must agree: 9007199254740993 and 9007199254740992 give the same double and differ
  // only as long long, while 1.5 and 1 differ only as double. A NaN equals nothing, itself
  // included.
  return n && n->doubleValue() == doubleValue() && n->longLongValue() == longLongValue();
}
