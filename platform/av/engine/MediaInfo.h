// What MediaProbe finds in a media file: its container and its tracks, in order.
//
// Thread-safety: plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "av/engine/Time.h"

namespace av {

enum class TrackKind { Video, Audio, Other };

/// "video", "audio" or "other".
const char* trackKindName(TrackKind kind);

struct TrackInfo {
  /// Position of the track in the file; what a Segment's `track` refers to.
  int index = 0;
  TrackKind kind = TrackKind::Other;
  /// The codec's numeric id (libavcodec's AVCodecID value).
  int codecId = 0;
  /// The codec's short name: "h264", "hevc", "vp9", "av1", "aac", "opus", ...
  std::string codecName;
  /// Ticks per second of the track's own timestamps (1/timescale is one tick).
  int32_t timescale = 0;
  /// Presentation length of the track; zero when the file does not say.
  Time duration;
  /// Number of samples (frames, audio packets); 0 when the container does not count them.
  int64_t sampleCount = 0;
  /// Picture size of a video track; 0 otherwise.
  int width = 0;
  int height = 0;
  /// Sampling rate and channel count of an audio track; 0 otherwise.
  int sampleRate = 0;
  int channels = 0;
};

struct MediaInfo {
  /// The container as the demuxer names it ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm").
  std::string container;
  /// True for the MPEG-4 / QuickTime family of containers.
  bool isMpeg4Family = false;
  /// Length of the longest track; zero when the file does not say.
  Time duration;
  std::vector<TrackInfo> tracks;
};

}  // namespace av
