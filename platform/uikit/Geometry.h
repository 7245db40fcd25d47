// Points, sizes and rectangles of the screen, in points (doubles), with the type
// encodings the runtime gives them, so they travel through sends by value:
//
//   CGRect f = msg<CGRect>(view, "frame");
//   msg<void>(popover, "setSourceRect:", CGRectMake(f.size.width / 20, 0, 1, 1));
//
// Plain values; share them freely between threads.
#pragma once

#include <cmath>

#include "runtime/Encoding.h"

using CGFloat = double;

struct CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;
  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
  friend bool operator==(const CGRect&, const CGRect&) = default;
};

inline constexpr CGPoint CGPointZero{};
inline constexpr CGRect CGRectZero{};

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return CGSize{w, h}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
  return CGRect{CGPoint{x, y}, CGSize{w, h}};
}

inline CGFloat CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
inline CGFloat CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }

// Whether p lies inside r; the far edges are outside, as on the platform.
inline bool CGRectContainsPoint(const CGRect& r, CGPoint p) {
  CGFloat x0 = std::fmin(r.origin.x, r.origin.x + r.size.width);
  CGFloat y0 = std::fmin(r.origin.y, r.origin.y + r.size.height);
  return p.x >= x0 && p.x < x0 + CGRectGetWidth(r) && p.y >= y0 && p.y < y0 + CGRectGetHeight(r);
}

inline CGFloat distanceBetween(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

template <>
struct rt::Encode<CGPoint> {
  static constexpr const char* value = "{CGPoint=dd}";
};
template <>
struct rt::Encode<CGSize> {
  static constexpr const char* value = "{CGSize=dd}";
};
template <>
struct rt::Encode<CGRect> {
  static constexpr const char* value = "{CGRect={CGPoint=dd}{CGSize=dd}}";
};
