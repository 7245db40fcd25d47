// Any bytes in a media file give the probe a description or an error of a
// kind it documents, and the album check agrees with the probe: it refuses
// what the probe cannot read and accepts only an MP4/MOV file whose tracks are
// H.264 or HEVC video (one at least) and AAC audio. The file is written to a
// scratch folder because both read a path.
//
// The engine holds one allocation of libav to 256 MiB; without that bound a
// few bytes of a sample table ask for 2 GiB, and the run stops at its memory
// limit on the first such file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "av/engine/AlbumCheck.h"
#include "av/engine/MediaProbe.h"

namespace {

const std::string& scratchFile() {
  static const std::string path = [] {
    char folder[] = "/tmp/media-probe-fuzz.XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    return std::string(folder) + "/input.mp4";
  }();
  return path;
}

void writeRaw(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

bool documentedProbeError(av::ErrorCode code) {
  return code == av::ErrorCode::NotMedia || code == av::ErrorCode::Truncated;
}

bool albumWouldTake(const av::MediaInfo& info) {
  bool video = false;
  for (const av::TrackInfo& t : info.tracks) {
    if (t.kind == av::TrackKind::Video) {
      if (t.codecName != "h264" && t.codecName != "hevc") return false;
      video = true;
    } else if (t.kind == av::TrackKind::Audio && t.codecName != "aac") {
      return false;
    }
  }
  return info.isMpeg4Family && video;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = scratchFile();
  writeRaw(path, data, size);
  av::Result<av::MediaInfo> info = av::MediaProbe::open(path);
  av::AlbumVerdict verdict = av::checkSavedPhotosAlbumCompatibility(path);
  if (verdict.reason.empty()) __builtin_trap();
  if (!info) {
    if (!documentedProbeError(info.error().code) || info.error().message.empty()) __builtin_trap();
    if (verdict.compatible) __builtin_trap();
    return 0;
  }
  for (std::size_t i = 0; i < info->tracks.size(); ++i) {
    const av::TrackInfo& t = info->tracks[i];
    if (t.index != static_cast<int>(i) || t.timescale < 0) __builtin_trap();
    if (t.width < 0 || t.height < 0 || t.sampleRate < 0 || t.channels < 0) __builtin_trap();
  }
  if (verdict.compatible != albumWouldTake(*info)) __builtin_trap();
  return 0;
}
