// One picture of a local video file: the frame shown at a time, decoded and
// turned into RGBA pixels, fitted within a largest size. For posters and
// thumbnails: one frame, decoded on one thread, not a player.
//
//   av::Result<av::VideoPicture> p = av::decodePictureAt("/tmp/clip.mp4", 1.0, 780, 440);
//   if (!p) log(p.error().message);
//   else show(p->width, p->height, p->rgba);
//
// The frame is the last one that starts at or before `seconds` (the first frame
// for a time before it, the last for one past the end). Planar 8-bit YUV
// (4:2:0, 4:2:2, 4:4:4, limited or full range), NV12 and grey frames are drawn;
// another pixel format is an UnsupportedCodec error, as is a video the media
// libraries have no decoder for.
//
// Thread-safety: any thread; calls are independent of each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "av/engine/Error.h"

namespace av {

struct VideoPicture {
  int width = 0;   ///< pixels
  int height = 0;  ///< pixels
  std::vector<uint8_t> rgba;  ///< width * height * 4 bytes, row after row, alpha 255
  double seconds = 0;         ///< when the frame starts in the file
};

/// The picture at `seconds`, scaled down (never up) to fit maxWidth x maxHeight
/// (0: no bound) keeping its proportions.
Result<VideoPicture> decodePictureAt(const std::string& path, double seconds, int maxWidth, int maxHeight);

}  // namespace av
