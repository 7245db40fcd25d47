// The engine's side of FrameDecoder.h: one frame of a local video file decoded
// with FFmpeg's libraries and turned into RGBA pixels. Reached through the
// engine's entry table.
//
// Thread-safety: any thread; calls are independent of each other.
#pragma once

#include <string>

#include "av/engine/FrameDecoder.h"

namespace av::detail {

Result<VideoPicture> decodePicture(const std::string& path, double seconds, int maxWidth, int maxHeight);

}  // namespace av::detail
