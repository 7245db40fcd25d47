// The lean media set (the libraries' own code with cut-down registries, linked
// into the programs that opt in) against the system's shared libraries: the same
// engine merging the same sources writes the same bytes, and fails the same way.
// A container, decoder, parser or filter missing from the lean registries shows
// here as a different file or a different message.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExportChecks.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "av/engine/Exporter.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

using test_process::CommandRun;
using test_process::quoted;

CommandRun leanMerge(const std::string& out, const std::string& video, const std::string& audio) {
  return test_process::runCommand(quoted(LEAN_MERGE) + " " + quoted(out) + " " + quoted(video) + " " +
                                  quoted(audio) + " 2>&1");
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

av::Status systemMerge(const std::string& out, const std::string& video, const std::string& audio) {
  av::Exporter exporter(requestFor(out, {av::Segment{video, 0}, av::Segment{audio, 0}}));
  return exporter.run();
}

class LeanMedia : public ::testing::TestWithParam<MergeCase> {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  ScratchDir dir;
};

TEST_P(LeanMedia, WritesTheSameFileAsTheSystemLibraries) {
  const MergeCase& c = GetParam();
  const std::string video = makeOrFail(dir, "video", c.video);
  const std::string audio = makeOrFail(dir, "audio", c.audio);
  ASSERT_FALSE(video.empty() || audio.empty());

  const av::Status reference = systemMerge(dir.path("system.mp4"), video, audio);
  ASSERT_TRUE(reference) << reference.error().message;
  const CommandRun lean = leanMerge(dir.path("lean.mp4"), video, audio);
  ASSERT_EQ(lean.exitCode, 0) << lean.output;
  const std::string expected = bytesOf(dir.path("system.mp4"));
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(bytesOf(dir.path("lean.mp4")) == expected) << "the two files differ";
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, LeanMedia,
    ::testing::Values(
        MergeCase{"H264Mp4AndAacM4a", videoRecipe(VideoCodec::H264, Container::MP4),
                  audioRecipe(AudioCodec::AAC, Container::M4A)},
        MergeCase{"HevcMovAndAacM4a", videoRecipe(VideoCodec::HEVC, Container::MOV),
                  audioRecipe(AudioCodec::AAC, Container::M4A)},
        MergeCase{"Vp9WebMAndOpusWebM", videoRecipe(VideoCodec::VP9, Container::WebM),
                  audioRecipe(AudioCodec::Opus, Container::WebM)},
        MergeCase{"Av1MatroskaAndOpusMatroska", videoRecipe(VideoCodec::AV1, Container::Matroska),
                  audioRecipe(AudioCodec::Opus, Container::Matroska)},
        MergeCase{"H264MatroskaAndMp3Matroska", videoRecipe(VideoCodec::H264, Container::Matroska),
                  audioRecipe(AudioCodec::MP3, Container::Matroska)}),
    [](const auto& info) { return std::string(info.param.name); });

// Sources the engine refuses: the lean set refuses them with the same words.
struct Refused {
  const char* name;
  std::string content;  // the video source's bytes
};
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class LeanMediaRefuses : public ::testing::TestWithParam<Refused> {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  ScratchDir dir;
};

TEST_P(LeanMediaRefuses, WithTheSameMessage) {
  const std::string audio = makeOrFail(dir, "audio", audioRecipe(AudioCodec::AAC, Container::M4A));
  ASSERT_FALSE(audio.empty());
  const std::string video = dir.path("source.mp4");
  std::ofstream(video, std::ios::binary) << GetParam().content;

  const av::Status reference = systemMerge(dir.path("system.mp4"), video, audio);
  ASSERT_FALSE(reference);
  const CommandRun lean = leanMerge(dir.path("lean.mp4"), video, audio);
  EXPECT_EQ(lean.exitCode, 1);
  EXPECT_EQ(lean.output, "lean-merge: " + reference.error().message + "\n");
}

// A file type box and an empty movie box: the header of an MPEG-4 file cut short.
constexpr char kCutMpeg4Header[] = "\0\0\0\x20" "ftypisom\0\0\x02\0isomiso2mp41\0\0\0\x08moov";

INSTANTIATE_TEST_SUITE_P(
    Sources, LeanMediaRefuses,
    ::testing::Values(Refused{"Text", "not a media file, just some words\n"},
                      Refused{"CutMpeg4Header", std::string(kCutMpeg4Header, sizeof kCutMpeg4Header - 1)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace av_test
