// How many bytes to reserve ahead of the media data for the MPEG-4 sample index,
// so that the index of a file written in one pass fits in front.
//
// The bound is deliberately generous: reserved room that stays unused costs a few
// bytes per sample, too little room costs a second write of the whole file.
#pragma once

#include <cstdint>
#include <vector>

namespace av::detail {

struct TrackIndexNeeds {
  /// Upper bound of the samples the track will hold.
  int64_t samples = 0;
  /// Size of the codec's set-up data, copied into the sample description.
  int64_t codecConfigBytes = 0;
};

/// Bytes to reserve for the index of these tracks; 0 when they are too many to reserve for.
int64_t indexRoomBytes(const std::vector<TrackIndexNeeds>& tracks);

}  // namespace av::detail
