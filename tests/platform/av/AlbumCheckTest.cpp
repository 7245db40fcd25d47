// Whether the photo album takes a file: judged from what the file really holds.
#include <gtest/gtest.h>

#include <functional>

#include "ScratchDir.h"
#include "av/engine/AlbumCheck.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// One file to judge: the verdict, a piece of the reason and the function that makes the file.
struct AlbumCase {
  const char* name;
  bool compatible;
  /// Text the reason must contain.
  const char* reason;
  // Returns the path of the file it made in the given folder; an empty path fails the test before
  // anything is judged.
  std::function<std::string(const ScratchDir&)> make;
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const AlbumCase& c, std::ostream* os) { *os << c.name; }

class AlbumCheck : public ::testing::TestWithParam<AlbumCase> {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  // Each case has a folder of its own, so many of them can use the name v.mp4.
  ScratchDir dir;
};

TEST_P(AlbumCheck, JudgesTheFileByItsContents) {
  const std::string path = GetParam().make(dir);
  ASSERT_FALSE(path.empty());
  std::string reason;
  // The reason is filled in for accepted files too, with "compatible", so every case can check it.
  EXPECT_EQ(av::isCompatibleWithSavedPhotosAlbum(path, &reason), GetParam().compatible) << reason;
  EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

// Makes a one-second video, silent unless an audio codec is given.
std::string file(const ScratchDir& d, const char* name, VideoCodec v, Container c,
                 std::optional<AudioCodec> a = std::nullopt) {
  test_media::MediaRecipe recipe = videoRecipe(v, c, 1.0);
  // Opus does not work at 44100 Hz, so it gets 48000; other codecs get 44100. Both are stereo.
  if (a) recipe.audio = test_media::AudioRecipe{*a, *a == AudioCodec::Opus ? 48000 : 44100, 2};
  return makeOrFail(d, name, recipe);
}

// Most refused files differ from an accepted one in a single respect: H264 passes in MP4 but not
// in Matroska, and with AAC but not with Opus. TextNamedMp4 shows that the extension does not
// decide. Missing returns a path without creating the file. The last function names each test
// after its case, so the names must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlbumCheck,
    ::testing::Values(
        AlbumCase{"H264Mp4", true, "compatible",
                  [](const ScratchDir& d) { return file(d, "v.mp4", VideoCodec::H264, Container::MP4); }},
        AlbumCase{"H264AndAacMp4", true, "compatible",
                  [](const ScratchDir& d) { return file(d, "v.mp4", VideoCodec::H264, Container::MP4, AudioCodec::AAC); }},
        AlbumCase{"HevcAndAacMov", true, "compatible",
                  [](const ScratchDir& d) { return file(d, "v.mov", VideoCodec::HEVC, Container::MOV, AudioCodec::AAC); }},
        AlbumCase{"Vp9InMp4", false, "vp9",
                  [](const ScratchDir& d) { return file(d, "v.mp4", VideoCodec::VP9, Container::MP4); }},
        AlbumCase{"OpusAudioInMp4", false, "opus",
                  [](const ScratchDir& d) { return file(d, "v.mp4", VideoCodec::H264, Container::MP4, AudioCodec::Opus); }},
        AlbumCase{"AudioOnly", false, "no video",
                  [](const ScratchDir& d) { return makeOrFail(d, "a.m4a", audioRecipe(AudioCodec::AAC, Container::M4A, 1.0)); }},
        AlbumCase{"H264InMatroska", false, "not MP4/MOV",
                  [](const ScratchDir& d) { return file(d, "v.mkv", VideoCodec::H264, Container::Matroska); }},
        AlbumCase{"TextNamedMp4", false, "not a media file",
                  [](const ScratchDir& d) { return d.write("v.mp4", "not a video at all"); }},
        AlbumCase{"Missing", false, "no such file", [](const ScratchDir& d) { return d.path("gone.mp4"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace av_test
