// Looks inside a local media file (MP4, M4A, MOV, WebM/Matroska, ...) and lists its
// tracks in file order.
//
//   av::Result<av::MediaInfo> info = av::MediaProbe::open("/tmp/clip.mp4");
//   if (!info) { log(info.error().message); return; }
//   for (const av::TrackInfo& t : info->tracks) use(t.kind, t.codecName, t.duration);
//
// Errors: FileNotFound (no such file), NotMedia (exists but is no media file),
// Truncated (a known container that is damaged or cut short).
//
// Thread-safety: any thread; calls are independent of each other.
#pragma once

#include <string>

#include "av/engine/Error.h"
#include "av/engine/MediaInfo.h"

namespace av {

struct MediaProbe {
  static Result<MediaInfo> open(const std::string& path);
};

}  // namespace av
