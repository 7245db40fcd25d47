// NSDate: an instant, as seconds since 1970-01-01 00:00:00 UTC (fractions kept).
//
//   auto now = NSDate::date();
//   auto later = NSDate::dateWithTimeIntervalSince1970(now->timeIntervalSince1970() + 60);
//
// Thread-safety: immutable; share freely.
#pragma once

#include "runtime/ClassDef.h"

class NSString;

using NSTimeInterval = double;

class NSDate : public NSObject {
  RT_DECLARE_CLASS(NSDate, NSObject)
 public:
  /// Now, by the system's real-time clock.
  NSDate();
  explicit NSDate(NSTimeInterval secondsSince1970) : seconds_(secondsSince1970) {}

  static Ref<NSDate> date();
  static Ref<NSDate> dateWithTimeIntervalSince1970(NSTimeInterval seconds);

  NSTimeInterval timeIntervalSince1970() const { return seconds_; }
  NSTimeInterval timeIntervalSinceNow() const;
  /// "2026-12-28 09:30:05 +0000" (UTC).
  Ref<NSString> description() const;
  bool isEqual(id other) const;

 private:
  NSTimeInterval seconds_;
};
