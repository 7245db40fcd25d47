// Merging a video-only and an audio-only source into one MPEG-4 file: every sample
// arrives unchanged, tracks keep the requested order, and the index goes where it
// was asked to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ExportChecks.h"
#include "Mp4Boxes.h"
#include "ScratchDir.h"
#include "av/engine/Exporter.h"
#include "av/engine/MediaProbe.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// The tests write sources into a scratch folder, run an av::Exporter over them and read the result
// back. MediaProbe supplies track kinds, codecs and lengths, readTrackPackets the samples, and
// topLevelBoxes the position of the index relative to the media data. MergeSources joins two
// single-track files over several codec pairs. ExportLayout starts from one file holding both
// tracks and varies the order, the place of the index and the room reserved for it.
class MergeSources : public ::testing::TestWithParam<MergeCase> {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  ScratchDir dir;
};

TEST_P(MergeSources, CopiesEverySampleOfBothTracks) {
  const MergeCase& c = GetParam();
  const std::string video = makeOrFail(dir, "video", c.video);
  const std::string audio = makeOrFail(dir, "audio", c.audio);
  ASSERT_FALSE(video.empty() || audio.empty());
  const std::string out = dir.path("merged.mp4");

  av::Exporter exporter(requestFor(out, {av::Segment{video, 0}, av::Segment{audio, 0}}));
  const av::Status done = exporter.run();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(exporter.progress(), 1.0f);
  // With the default reservation the index has to fit into the room kept for it at the front,
  // without the fallback that a later test provokes.
  EXPECT_FALSE(exporter.usedSlowIndexPath());

  auto info = av::MediaProbe::open(out);
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_EQ(info->tracks.size(), 2u);
  EXPECT_EQ(info->tracks[0].kind, av::TrackKind::Video);
  EXPECT_EQ(info->tracks[1].kind, av::TrackKind::Audio);

  const std::string sources[] = {video, audio};
  // t selects the source file and, because the output keeps the requested order, the output track
  // too. Each source holds a single track, so on that side the index stays 0.
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t == 0 ? "video" : "audio");
    auto in = test_media::readTrackPackets(sources[t], 0);
    auto got = test_media::readTrackPackets(out, t);
    ASSERT_TRUE(in && got);
    EXPECT_EQ(got->codecName, in->codecName);
    // Samples must agree exactly, so one dropped or altered packet fails the test. The lengths
    // below are allowed to differ by 0.05 s.
    EXPECT_EQ(checksums(got->packets), checksums(in->packets));
    auto source = av::MediaProbe::open(sources[t]);
    ASSERT_TRUE(source);
    EXPECT_NEAR(info->tracks[t].duration.seconds(), source->tracks[0].duration.seconds(), 0.05);
  }
  const auto boxes = test_media::topLevelBoxes(out);
  // Checked first because comparing positions says nothing about order if the media box is absent.
  ASSERT_GE(test_media::boxPosition(boxes, "mdat"), 0);
  EXPECT_LT(test_media::boxPosition(boxes, "moov"), test_media::boxPosition(boxes, "mdat"));

  // Disk space set aside while the file was written goes back at the end.
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // st_blocks counts units of 512 bytes whatever the file system's own block size is. The 32 KiB
  // allow for rounding up to whole blocks: a file of 100000 bytes may occupy 259 units (132608
  // bytes), but 260 units (133120 bytes) would fail.
  EXPECT_LT(st.st_blocks * 512, st.st_size + 32 * 1024) << "the file keeps space past its end";
}

// The recipe is taken by value, so the caller's copy stays without audio. Opus gets 48000 Hz
// because it does not support 44100.
test_media::MediaRecipe withAudio(test_media::MediaRecipe recipe, AudioCodec codec) {
  recipe.audio = test_media::AudioRecipe{codec, codec == AudioCodec::Opus ? 48000 : 44100, 2};
  return recipe;
}

// The pairs vary codec and source container while the output is MP4 each time. B-frames get a case
// of their own because they are stored in a different order from the one they are shown in.
INSTANTIATE_TEST_SUITE_P(
    Codecs, MergeSources,
    ::testing::Values(
        MergeCase{"H264Mp4AndAacM4a", videoRecipe(VideoCodec::H264, Container::MP4),
                  audioRecipe(AudioCodec::AAC, Container::M4A)},
        MergeCase{"H264WithBFramesAndAac", videoRecipe(VideoCodec::H264, Container::MP4, 2.0, 2),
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

class ExportLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  void SetUp() override {
    // Puts video in track 0 and audio in track 1 of a single file, the numbering the segments
    // below refer to.
    test_media::MediaRecipe recipe = withAudio(videoRecipe(VideoCodec::VP9, Container::WebM), AudioCodec::Opus);
    both = makeOrFail(dir, "both.webm", recipe);
    ASSERT_FALSE(both.empty());
  }
  ScratchDir dir;
  std::string both;
};

TEST_F(ExportLayout, OutputTracksFollowTheRequestOrder) {
  const std::string out = dir.path("out.mp4");
  // Asks for audio before video, the reverse of the source, so copying the tracks in file order
  // would be noticed.
  av::Exporter exporter(requestFor(out, {av::Segment{both, 1}, av::Segment{both, 0}}));
  ASSERT_TRUE(exporter.run());
  auto info = av::MediaProbe::open(out);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->tracks.size(), 2u);
  EXPECT_EQ(info->tracks[0].codecName, "opus");
  EXPECT_EQ(info->tracks[1].codecName, "vp9");
  // After the swap, track 1 of the source has to match track 0 of the output.
  auto in = test_media::readTrackPackets(both, 1);
  auto got = test_media::readTrackPackets(out, 0);
  ASSERT_TRUE(in && got);
  EXPECT_EQ(checksums(got->packets), checksums(in->packets));
}

TEST_F(ExportLayout, WithoutNetworkOptimisationTheIndexFollowsTheMedia) {
  const std::string out = dir.path("out.mp4");
  // The last argument is what changes the layout: where it is left out, as in MergeSources, the
  // index comes before the media.
  ASSERT_TRUE(av::Exporter(requestFor(out, {av::Segment{both, 0}}, false)).run());
  const auto boxes = test_media::topLevelBoxes(out);
  ASSERT_GE(test_media::boxPosition(boxes, "moov"), 0);
  EXPECT_LT(test_media::boxPosition(boxes, "mdat"), test_media::boxPosition(boxes, "moov"));
}

TEST_F(ExportLayout, TooLittleIndexRoomFallsBackToACompleteFile) {
  const std::string out = dir.path("out.mp4");
  av::ExportRequest request = requestFor(out, {av::Segment{both, 0}, av::Segment{both, 1}});
  // An index cannot fit into 64 bytes, since the movie header box alone is larger. That forces the
  // exporter onto its other path.
  request.reservedIndexBytes = 64;
  av::Exporter exporter(std::move(request));
  const av::Status done = exporter.run();
  ASSERT_TRUE(done) << done.error().message;
  // The export still succeeds with the index in front, and this flag is how a caller can tell that
  // the reserved room was not enough.
  EXPECT_TRUE(exporter.usedSlowIndexPath());
  const auto boxes = test_media::topLevelBoxes(out);
  EXPECT_LT(test_media::boxPosition(boxes, "moov"), test_media::boxPosition(boxes, "mdat"));
  // Both tracks are compared sample by sample, because the fallback may cost time but must not
  // cost data.
  for (int t = 0; t < 2; ++t) {
    auto in = test_media::readTrackPackets(both, t);
    auto got = test_media::readTrackPackets(out, t);
    ASSERT_TRUE(in && got);
    EXPECT_EQ(checksums(got->packets), checksums(in->packets)) << "track " << t;
  }
}

}  // namespace
}  // namespace av_test
