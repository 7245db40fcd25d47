// A completed merge: the file in Documents holds the audio range and then the
// video range, sample for sample, with the index ahead of the media; the success
// block hears of it once, on the main thread, with that file's URL.
#include <gtest/gtest.h>

#include "ExportChecks.h"
#include "MergeFixture.h"
#include "Mp4Boxes.h"
#include "PacketDigest.h"
#include "ScratchDir.h"
#include "av/engine/MediaProbe.h"

namespace merge_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// Two recipes and a range; the recipes' lengths also serve to work out how long each merged track
// should be.
struct OutputCase {
  const char* name;
  test_media::MediaRecipe video;
  test_media::MediaRecipe audio;
  /// The merge takes [0, rangeSeconds) of both files.
  int64_t rangeSeconds;
};

// GoogleTest finds this through the parameter's namespace and prints the case's name in place of
// the struct's raw bytes.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class MergeOutput : public MergeFixture, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(MergeOutput, HoldsBothRangesSampleForSampleWithTheAudioFirst) {
  const OutputCase& c = GetParam();
  // The case's own sources are merged here, not the pair that SetUp makes for every test.
  const std::string videoFile = device.make("v", c.video), audioFile = device.make("a", c.audio);
  ASSERT_FALSE(videoFile.empty() || audioFile.empty());
  auto m = merger("youtubeVideo.mp4");
  start(m, videoFile, audioFile, c.rangeSeconds);
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(outcome.failures, 0) << describe(outcome.error);
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_FALSE(outcome.reportsOffMain);
  EXPECT_EQ(outcome.successPath, documentsFile("youtubeVideo.mp4"));
  EXPECT_TRUE(log.contains("exporter Completed"));

  // The success block was given a device path; the probe and the packet readers need the host file
  // behind it.
  const std::string out = device.host(outcome.successPath);
  auto info = av::MediaProbe::open(out);
  ASSERT_TRUE(info) << info.error().message;
  // Fatal on a mismatch, since the checks below index tracks 0 and 1.
  ASSERT_EQ(info->tracks.size(), 2u);
  EXPECT_EQ(info->tracks[0].kind, av::TrackKind::Audio);
  EXPECT_EQ(info->tracks[1].kind, av::TrackKind::Video);
  // Both arrays follow the output's track order, audio and then video, so t picks the source, its
  // length and the merged track alike. Each source holds a single track, hence the 0 when it is
  // read.
  const std::string sources[] = {audioFile, videoFile};
  const double lengths[] = {c.audio.seconds, c.video.seconds};
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t == 0 ? "audio" : "video");
    auto in = test_media::readTrackPackets(device.host(sources[t]), 0);
    auto got = test_media::readTrackPackets(out, t);
    ASSERT_TRUE(in && got);
    // Checksums of the packets are compared, so a merge that encoded the media anew would fail
    // here even if it looked and sounded the same.
    const auto expected = av_test::expectedSamples(*in, t == 1, 0.0, static_cast<double>(c.rangeSeconds));
    EXPECT_EQ(av_test::checksums(got->packets), av_test::checksums(expected));
    // The shorter of file and range counts: 2.5 seconds of media give 2.5 for a range of 3, and 1
    // for a range of 1. The tolerance leaves room for a track that ends on a whole sample.
    EXPECT_NEAR(info->tracks[t].duration.seconds(), std::min<double>(lengths[t], c.rangeSeconds), 0.1);
  }
  const auto boxes = test_media::topLevelBoxes(out);
  ASSERT_GE(test_media::boxPosition(boxes, "mdat"), 0);
  EXPECT_LT(test_media::boxPosition(boxes, "moov"), test_media::boxPosition(boxes, "mdat"));
}

// At 2.5 seconds, a range of 3 runs past the end and a range of 1 cuts inside the media.
test_media::MediaRecipe videoOnly(VideoCodec codec, Container container) {
  return av_test::videoRecipe(codec, container, 2.5);
}

test_media::MediaRecipe audioOnly(AudioCodec codec, Container container) {
  return av_test::audioRecipe(codec, container, 2.5);
}

// The sources change container and codec while the output keeps its .mp4 name and is checked for
// MP4 boxes, so the WebM and Matroska cases also show packets moving from one container to
// another.
INSTANTIATE_TEST_SUITE_P(
    Sources, MergeOutput,
    ::testing::Values(
        // The player's range: the truncated length plus one second, past both ends.
        OutputCase{"H264AndAacWithTheRangePastTheEnd", videoOnly(VideoCodec::H264, Container::MP4),
                   audioOnly(AudioCodec::AAC, Container::M4A), 3},
        OutputCase{"H264AndAacFirstSecond", videoOnly(VideoCodec::H264, Container::MP4),
                   audioOnly(AudioCodec::AAC, Container::M4A), 1},
        OutputCase{"HevcMovAndAac", videoOnly(VideoCodec::HEVC, Container::MOV),
                   audioOnly(AudioCodec::AAC, Container::M4A), 3},
        OutputCase{"Vp9AndOpusWebM", videoOnly(VideoCodec::VP9, Container::WebM),
                   audioOnly(AudioCodec::Opus, Container::WebM), 3},
        OutputCase{"Av1AndOpusMatroska", videoOnly(VideoCodec::AV1, Container::Matroska),
                   audioOnly(AudioCodec::Opus, Container::Matroska), 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace merge_test
