// make-sample-media DIR: writes the demo's media into DIR: two video-only H.264
// MP4 files of the same 30 seconds (1280x720 and 640x360) and an AAC M4A of it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "MediaMaker.h"

namespace {

struct Sample {
  const char* name;
  bool video;
  int width;
  int height;
};

constexpr double kSeconds = 30.0;
constexpr Sample kSamples[] = {
    {"sample-720p.mp4", true, 1280, 720},
    {"sample-360p.mp4", true, 640, 360},
    {"sample-audio.m4a", false, 0, 0},
};

av::Status make(const std::string& path, const Sample& s) {
  if (!s.video) {
    test_media::AudioOptions o;
    o.codec = test_media::AudioCodec::AAC;
    o.container = test_media::Container::M4A;
    o.seconds = kSeconds;
    return test_media::makeAudio(path, o);
  }
  test_media::VideoOptions o;
  o.codec = test_media::VideoCodec::H264;
  o.container = test_media::Container::MP4;
  o.width = s.width;
  o.height = s.height;
  o.seconds = kSeconds;
  o.fps = 30;
  return test_media::makeVideo(path, o);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make-sample-media: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  for (const Sample& s : kSamples) {
    const std::string path = (dir / s.name).string();
    if (av::Status made = make(path, s); !made) {
      std::fprintf(stderr, "make-sample-media: %s: %s\n", path.c_str(), made.error().message.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
