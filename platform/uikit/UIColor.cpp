/*
 * Makes colours and fonts whose numbers are brought into range on the way in. The colour factories
 * end in colorWithRed, which passes each component through unit().
 */
#include "uikit/UIColor.h"

#include <algorithm>
#include <cmath>

RT_DEFINE_CLASS(UIColor) {}
RT_DEFINE_CLASS(UIFont) {}

namespace {
// Infinity becomes 0 here, not 1, because the finite test comes before the clamp; 1.7 becomes 1.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
}  // namespace

Ref<UIColor> UIColor::colorWithRed(double r, double g, double b, double a) {
  return make<UIColor>(uikit::RGBA{unit(r), unit(g), unit(b), unit(a)});
}

Ref<UIColor> UIColor::colorWithWhite(double white, double a) { return colorWithRed(white, white, white, a); }
Ref<UIColor> UIColor::whiteColor() { return colorWithWhite(1, 1); }
Ref<UIColor> UIColor::blackColor() { return colorWithWhite(0, 1); }
Ref<UIColor> UIColor::systemBlueColor() { return colorWithRed(0, 122 / 255.0, 1, 1); }

// Sizes that are not a positive number fall back to the system's body size.
Ref<UIFont> UIFont::systemFontOfSize(double pointSize) {
  // The finite test is needed besides the comparison, since infinity is greater than 0.
  return make<UIFont>(std::isfinite(pointSize) && pointSize > 0 ? pointSize : 17, false);
}

Ref<UIFont> UIFont::boldSystemFontOfSize(double pointSize) {
  return make<UIFont>(std::isfinite(pointSize) && pointSize > 0 ? pointSize : 17, true);
}
