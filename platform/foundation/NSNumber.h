// NSNumber: a boxed boolean, integer or floating-point value.
// Conversions to integers truncate toward zero and saturate at the type's limits
// (a NaN gives 0), so no conversion is undefined.
#pragma once

#include <cstdint>

#include "runtime/ClassDef.h"

class NSString;

class NSNumber : public NSObject {
  RT_DECLARE_CLASS(NSNumber, NSObject)
 public:
  enum class Kind { Bool, Integer, Real };
  NSNumber() = default;
  NSNumber(Kind kind, long long i, double d) : kind_(kind), i_(i), d_(d) {}

  static Ref<NSNumber> numberWithDouble(double v);
  static Ref<NSNumber> numberWithFloat(float v);
  static Ref<NSNumber> numberWithInt(int v);
  static Ref<NSNumber> numberWithLongLong(long long v);
  static Ref<NSNumber> numberWithBool(bool v);

  Kind kind() const { return kind_; }
  int intValue() const;
  long long longLongValue() const;
  double doubleValue() const { return kind_ == Kind::Real ? d_ : static_cast<double>(i_); }
  float floatValue() const { return static_cast<float>(doubleValue()); }
  bool boolValue() const { return kind_ == Kind::Real ? d_ != 0.0 : i_ != 0; }
  Ref<NSString> stringValue() const;
  bool isEqual(id other) const;

 private:
  Kind kind_ = Kind::Integer;
  long long i_ = 0;
  double d_ = 0;
};
