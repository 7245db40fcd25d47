/*
 * Plays a haptic tap by appending it to one process-wide list, which the functions in uikit read
 * and clear. The list is touched only under the engine's mutex.
 */
#include "uikit/UIImpactFeedbackGenerator.h"

#include <algorithm>
#include <mutex>

#include "foundation/RunLoop.h"

RT_DEFINE_CLASS(UIImpactFeedbackGenerator) {
  b.method<&UIImpactFeedbackGenerator::prepareImpl>("prepare");
  b.method<&UIImpactFeedbackGenerator::impactOccurredImpl>("impactOccurred");
  b.method<&UIImpactFeedbackGenerator::impactOccurredWithIntensityImpl>(
      "impactOccurredWithIntensity:");
}

namespace {

// The device's haptic engine: what it has played.
struct HapticEngine {
  std::mutex mutex;
  std::vector<uikit::HapticTap> taps;
};

// Built on first use; C++ makes that initialisation happen once even when threads race for it.
HapticEngine& engine() {
  static HapticEngine e;
  return e;
}

void play(long style, double intensity) {
  // Clamped before recording, so an intensity of 1.5 is stored as 1.
  intensity = std::clamp(intensity, 0.0, 1.0);
  uikit::HapticTap tap{style, intensity, NSRunLoop::main()->now()};
  std::lock_guard lock(engine().mutex);
  engine().taps.push_back(tap);
}

}  // namespace

Ref<UIImpactFeedbackGenerator> UIImpactFeedbackGenerator::initWithStyle(long style) {
  return make<UIImpactFeedbackGenerator>(style);
}

void UIImpactFeedbackGenerator::impactOccurredImpl() { play(style_, 1.0); }

void UIImpactFeedbackGenerator::impactOccurredWithIntensityImpl(double intensity) {
  play(style_, intensity);
}

namespace uikit {

// Returns a copy made under the lock, so the caller can go through it while other threads add
// taps.
std::vector<HapticTap> hapticTaps() {
  std::lock_guard lock(engine().mutex);
  return engine().taps;
}

void clearHapticTaps() {
  std::lock_guard lock(engine().mutex);
  engine().taps.clear();
}

}  // namespace uikit
