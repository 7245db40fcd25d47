#include "av/engine/detail/IndexRoom.h"

#include <limits>

namespace av::detail {
namespace {

// Worst case per sample, every table run-length coding nothing: size (4), duration
// (8), composition offset (8), sync flag (4), chunk offset (8), sample-to-chunk
// (12), sample group (8), dependency flags (1).
constexpr int64_t kBytesPerSample = 53;
// Track header, media header, handler, edit list, sample description.
constexpr int64_t kBytesPerTrack = 4096;
// Movie header, user data, and the closing "free" box the reserved room needs.
constexpr int64_t kBytesPerFile = 4096;

}  // namespace

int64_t indexRoomBytes(const std::vector<TrackIndexNeeds>& tracks) {
  // The muxer takes the room as an int; beyond that the index is moved afterwards.
  constexpr int64_t kLimit = std::numeric_limits<int>::max() / 2;
  int64_t total = kBytesPerFile;
  for (const TrackIndexNeeds& t : tracks) {
    if (t.samples < 0 || t.samples > kLimit / kBytesPerSample) return 0;
    total += kBytesPerTrack + 2 * t.codecConfigBytes + t.samples * kBytesPerSample;
    if (total > kLimit) return 0;
  }
  return total;
}

}  // namespace av::detail
