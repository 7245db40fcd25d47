// make-sample-media DIR: writes the demo's media into DIR: two video-only H.264
// MP4 files of the same 30 seconds (1280x720 and 640x360) and an AAC M4A of it.
// Each file is made under a temporary name in DIR and renamed into place when
// complete, so an earlier file stays whole until then. Exit 0, 1 with one line
// naming the cause, 2 for a usage error.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MediaMaker.h"
#include "ScratchDir.h"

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

constexpr const char* kUsage = "usage: make-sample-media DIR";
constexpr const char* kHelp =
    "Makes the demo's sample media in DIR (made when missing): sample-720p.mp4 and\n"
    "sample-360p.mp4 (30 s of H.264 video) and sample-audio.m4a (30 s of AAC).\n"
    "Existing files of those names are replaced once their new version is complete.\n";

int usageError(const std::string& what) {
  std::fprintf(stderr, "make-sample-media: %s\n%s\n", what.c_str(), kUsage);
  return 2;
}

int failure(const std::string& what) {
  std::fprintf(stderr, "make-sample-media: %s\n", what.c_str());
  return 1;
}

// Makes one sample beside its place, then renames it there.
int makeInto(const std::filesystem::path& dir, const Sample& s) {
  const std::filesystem::path target = dir / s.name;
  // The temporary name keeps the extension, which the muxer looks at.
  const std::filesystem::path part = dir / (".part-" + std::to_string(::getpid()) + "-" + s.name);
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(target, ec)))
    return failure(target.string() + " is a folder; it is left as it is");
  if (av::Status made = make(part.string(), s); !made) {
    std::filesystem::remove(part, ec);
    return failure(target.string() + ": " + made.error().message);
  }
  std::filesystem::rename(part, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return failure("cannot rename " + part.string() + " to " + target.string() + ": " + ec.message());
  }
  std::printf("%s\n", target.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string dirName;
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::printf("%s\n\n%s", kUsage, kHelp);
      return 0;
    }
    if (arg == "--version") {
      std::printf("make-sample-media %s\n", TOOLS_VERSION);
      return 0;
    }
  }
  for (const std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '-' && arg != "--") return usageError("unknown option " + arg);
    if (arg == "--") continue;
    if (!dirName.empty()) return usageError("more than one folder: " + arg);
    dirName = arg;
  }
  if (dirName.empty()) return usageError("no folder given");
  // The encoders' own chatter (settings, statistics) is not this tool's to
  // print; a failure comes back as the line that names it.
  av_test::quietLibav();
  const std::filesystem::path dir = dirName;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec))
    return failure("cannot make the folder " + dir.string() + ": " + (ec ? ec.message() : "a file is there"));
  for (const Sample& s : kSamples)
    if (int failed = makeInto(dir, s)) return failed;
  return 0;
}
