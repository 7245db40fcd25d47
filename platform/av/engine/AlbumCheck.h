// Whether the photo album would take a video file: it must open, be an MP4/MOV
// container, hold at least one video track, all of it H.264 or HEVC, and any audio
// must be AAC. The file is really opened and parsed; its name counts for nothing.
//
//   av::AlbumVerdict v = av::checkSavedPhotosAlbumCompatibility(path);
//   if (!v.compatible) log("not saved: " + v.reason);
//
// Thread-safety: any thread.
#pragma once

#include <string>

namespace av {

struct AlbumVerdict {
  /// True when the album accepts the file.
  bool compatible = false;
  /// Why not (or "compatible"), for logs.
  std::string reason;
};

AlbumVerdict checkSavedPhotosAlbumCompatibility(const std::string& path);

/// The verdict alone; `reason`, if given, receives the explanation.
bool isCompatibleWithSavedPhotosAlbum(const std::string& path, std::string* reason = nullptr);

}  // namespace av
