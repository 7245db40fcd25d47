// One merge through VideoAudioComposition, the way the player starts it: both
// files get the range from 0 to the media's length truncated to whole seconds,
// plus one second. The main run loop runs until the merge has reported and the
// merger has let go of everything; an interrupt cancels the merge on the way.
//
// Thread-safety: the main thread only.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "foundation/core/Result.h"

namespace merge_tool {

struct MergeJob {
  /// Device paths of the inputs.
  std::string videoPath;
  std::string audioPath;
  /// The merged file's name in Documents.
  std::string compositionName;
  /// The media's length; absent: the video file's own.
  std::optional<double> durationSeconds;
};

/// Runs `job`; `onProgress` gets each progress report (0..1). Fails with the
/// merger's account of what went wrong, or "interrupted".
fdn::Status runMerge(const MergeJob& job, const std::atomic<bool>& interrupted,
                     const std::function<void(float)>& onProgress);

/// Seconds of media to merge, as the player counts them: the length truncated
/// to a whole number of seconds, plus one.
long long mergeSeconds(double mediaSeconds);

}  // namespace merge_tool
