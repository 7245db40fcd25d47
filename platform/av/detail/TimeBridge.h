// Platform times to engine times and back. The two count alike (value over
// timescale), so a numeric time crosses unchanged; +infinity stands for "to the
// end of the source" on the engine's side.
#pragma once

#include "av/CoreMedia.h"
#include "av/engine/Time.h"

namespace av::bridge {

inline av::Time toEngineTime(CMTime t) {
  if (CMTimeIsPositiveInfinity(t)) return av::Time::infinity();
  return av::Time{t.value, t.timescale};
}

inline CMTime fromEngineTime(av::Time t) {
  if (t.isInfinite()) return kCMTimePositiveInfinity;
  return CMTimeMake(t.value, t.timescale);
}

}  // namespace av::bridge
