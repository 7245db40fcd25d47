// UIImpactFeedbackGenerator: a haptic tap of a given style.
//
// The device's haptic engine keeps a record of every tap it played (style and
// intensity, and the main run loop's clock at the time), so that a test or the
// host can tell that a tap happened; hapticTaps() reads it and
// clearHapticTaps() empties it. Any thread.
#pragma once

#include <vector>

#include "runtime/ClassDef.h"

inline constexpr long UIImpactFeedbackStyleLight = 0;
inline constexpr long UIImpactFeedbackStyleMedium = 1;
inline constexpr long UIImpactFeedbackStyleHeavy = 2;
inline constexpr long UIImpactFeedbackStyleSoft = 3;
inline constexpr long UIImpactFeedbackStyleRigid = 4;

class UIImpactFeedbackGenerator : public NSObject {
  RT_DECLARE_CLASS(UIImpactFeedbackGenerator, NSObject)
 public:
  UIImpactFeedbackGenerator() = default;
  explicit UIImpactFeedbackGenerator(long style) : style_(style) {}
  static Ref<UIImpactFeedbackGenerator> initWithStyle(long style);

  void prepare() { msg<void>(this, "prepare"); }
  void impactOccurred() { msg<void>(this, "impactOccurred"); }
  void impactOccurredWithIntensity(double intensity) {
    msg<void>(this, "impactOccurredWithIntensity:", intensity);
  }
  long style() const { return style_; }

 private:
  void prepareImpl() {}
  void impactOccurredImpl();
  void impactOccurredWithIntensityImpl(double intensity);

  long style_ = UIImpactFeedbackStyleMedium;
};

namespace uikit {

struct HapticTap {
  long style;
  double intensity;  // 0 to 1
  double time;       // the main run loop's clock
};

std::vector<HapticTap> hapticTaps();
void clearHapticTaps();

}  // namespace uikit
