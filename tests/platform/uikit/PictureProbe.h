// Looking at a picture of the screen the way a person would: the colour under
// a point, and where the ink of a region lies.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "uikit/Painter.h"

namespace picture_probe {

// Whether two colours look the same (each channel within `tolerance`).
inline bool near(uikit::RGBA a, uikit::RGBA b, double tolerance = 0.06) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
         std::fabs(a.b - b.b) <= tolerance && std::fabs(a.a - b.a) <= tolerance;
}

inline double lightness(uikit::RGBA c) { return (c.r + c.g + c.b) / 3; }

// The bounding box (points) of the pixels in `region` darker than `below`, or
// nothing when there are none.
inline std::optional<CGRect> inkBox(uikit::Painter& p, CGRect region, double below = 0.5) {
  const double step = 1 / p.scale();
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (double y = region.origin.y; y < region.origin.y + region.size.height; y += step)
    for (double x = region.origin.x; x < region.origin.x + region.size.width; x += step) {
      if (lightness(p.pixelAt(CGPointMake(x + step / 2, y + step / 2))) >= below) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + step), y1 = std::max(y1, y + step);
    }
  if (x1 < x0) return std::nullopt;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

inline CGPoint centreOf(CGRect r) {
  return CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
}

}  // namespace picture_probe
