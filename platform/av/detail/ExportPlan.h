// What an export of an asset writes: one engine track plan per output track, in
// output order, and the device names of the host paths the plans read.
//
// Thread-safety: a plain value, made on the asset's thread and handed to the
// export thread by copy.
#pragma once

#include <vector>

#include "av/detail/ErrorBridge.h"
#include "av/engine/Exporter.h"

namespace av::bridge {

struct ExportPlan {
  std::vector<av::TrackPlan> tracks;
  PathNames names;
};

}  // namespace av::bridge
