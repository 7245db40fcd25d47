// Taking a time range of a source and placing it on the output timeline: exactly
// the samples of the range (video from the key frame at or before its start), moved
// by (destination - range start), a range past the end taking what exists.
#include <gtest/gtest.h>

#include <cmath>

#include "ExportChecks.h"
#include "ScratchDir.h"
#include "av/engine/Exporter.h"
#include "av/engine/MediaProbe.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// Exports parts of generated four-second media through av::Exporter and compares the output packet
// by packet with the source packets that expectedSamples picks. One fixture crosses every source
// with every range and checks content, count and times. The other builds its requests by hand to
// join two segments on one output track, once with matching sources and once with sources that
// must be refused. Content is compared by checksum, so a sample has to come through byte for byte.
constexpr double kSourceSeconds = 4.0;

struct Source {
  const char* name;
  test_media::MediaRecipe recipe;
  bool isVideo;
};

// start and duration count seconds in the source, at counts seconds in the output: 1.0, 1.0 and
// 2.5 takes source seconds 1 to 2 and puts them at 2.5.
struct Range {
  const char* name;
  double start;
  double duration;  // < 0: to the end of the source
  double at;
};

// GoogleTest finds these overloads by argument type and prints the case name for a parameter
// instead of its raw bytes.
void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }
void PrintTo(const Range& r, std::ostream* os) { *os << r.name; }

av::Time timeOf(double seconds) { return av::Time::fromSeconds(seconds, 90000); }

class ExportRange : public ::testing::TestWithParam<std::tuple<Source, Range>> {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  ScratchDir dir;
};

TEST_P(ExportRange, TakesTheRangeSamplesAndMovesThem) {
  const auto& [source, range] = GetParam();
  const std::string in = makeOrFail(dir, "source", source.recipe);
  ASSERT_FALSE(in.empty());
  const std::string out = dir.path("out.mp4");
  av::Segment segment{in, 0};
  segment.source.start = timeOf(range.start);
  // A negative duration asks the exporter for infinity, while the check further down, which works
  // in plain seconds, uses 1e9 for the same meaning.
  segment.source.duration = range.duration < 0 ? av::Time::infinity() : timeOf(range.duration);
  segment.at = timeOf(range.at);
  const av::Status done = av::Exporter(requestFor(out, {segment})).run();
  ASSERT_TRUE(done) << done.error().message;

  auto all = test_media::readTrackPackets(in, 0);
  auto got = test_media::readTrackPackets(out, 0);
  ASSERT_TRUE(all && got);
  const double duration = range.duration < 0 ? 1e9 : range.duration;
  const auto want = expectedSamples(*all, source.isVideo, range.start, duration);
  // An empty expectation would match an empty output, so it has to stop the test here.
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(checksums(got->packets), checksums(want));
  // The loop below indexes the output by the expected count, so a difference in size must end the
  // test first.
  ASSERT_EQ(got->packets.size(), want.size());
  if (source.isVideo) {
    EXPECT_TRUE(got->packets.front().key);
  }
  // A range may start inside a frame; reading the output back, the demuxer puts
  // that frame's lead-in on whole frame steps, so video times agree to a frame.
  const double tolerance = source.isVideo ? 1.0 / source.recipe.video->fps : 0.002;
  for (size_t i = 0; i < want.size(); ++i) {
    // With MovedLater, a packet at 1.5 s in the source is expected at 1.5 - 1.0 + 2.5 = 3.0 s.
    // Video packets taken from ahead of the range start come out ahead of the destination by the
    // same sum.
    ASSERT_NEAR(got->packets[i].ptsSeconds, want[i].ptsSeconds - range.start + range.at, tolerance)
        << "sample " << i;
  }
}

test_media::MediaRecipe audioOf(AudioCodec codec, Container container) {
  return audioRecipe(codec, container, kSourceSeconds);
}

// Four sources times seven ranges give 28 tests. PastTheEnd asks for seconds 3 to 13 of a
// four-second source, so just the last second can be there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportRange,
    ::testing::Combine(
        ::testing::Values(
            Source{"H264WithBFrames", videoRecipe(VideoCodec::H264, Container::MP4, kSourceSeconds, 2), true},
            Source{"Vp9WebM", videoRecipe(VideoCodec::VP9, Container::WebM, kSourceSeconds), true},
            Source{"AacM4a", audioOf(AudioCodec::AAC, Container::M4A), false},
            Source{"OpusWebM", audioOf(AudioCodec::Opus, Container::WebM), false}),
        ::testing::Values(Range{"Whole", 0, -1, 0},
                          Range{"FirstHalfSecond", 0, 0.5, 0},
                          Range{"Middle", 1.5, 1.0, 0},
                          Range{"OnAKeyFrame", 2.0, 1.0, 0},
                          Range{"JustBeforeAKeyFrame", 1.97, 0.5, 0},
                          Range{"MovedLater", 1.0, 1.0, 2.5},
                          Range{"PastTheEnd", 3.0, 10.0, 0})),
    [](const auto& info) {
      // Joins both names, as in H264WithBFrames_Middle. GoogleTest needs each name to be unique
      // and made of letters, digits and underscores.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class ExportSegments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  ScratchDir dir;
};

TEST_F(ExportSegments, PiecesOfOneTrackFollowEachOther) {
  const std::string in = makeOrFail(dir, "v.mp4", videoRecipe(VideoCodec::H264, Container::MP4, 2.0));
  ASSERT_FALSE(in.empty());
  const std::string out = dir.path("out.mp4");
  av::ExportRequest request;
  request.outputPath = out;
  // The first piece fills 0 to 2 s, and the second repeats source seconds 1 to 2 from exactly
  // where the first ends.
  request.tracks.push_back({{av::Segment{in, 0, {timeOf(0), timeOf(2.0)}, timeOf(0)},
                             av::Segment{in, 0, {timeOf(1.0), timeOf(1.0)}, timeOf(2.0)}}});
  const av::Status done = av::Exporter(std::move(request)).run();
  ASSERT_TRUE(done) << done.error().message;

  auto all = test_media::readTrackPackets(in, 0);
  auto got = test_media::readTrackPackets(out, 0);
  ASSERT_TRUE(all && got);
  auto want = expectedSamples(*all, true, 0, 2.0);
  const auto second = expectedSamples(*all, true, 1.0, 1.0);
  // Each piece is picked on its own and appended in track order, so samples that both ranges cover
  // are expected twice.
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(checksums(got->packets), checksums(want));
  ASSERT_EQ(got->packets.size(), want.size());
  // The second piece moves by 2.0 - 1.0, so a last packet at 1.9 s would land at 2.9 s.
  EXPECT_NEAR(got->packets.back().ptsSeconds, second.back().ptsSeconds + 1.0, 0.002);
}

TEST_F(ExportSegments, PiecesOfDifferentCodecSetUpAreRefused) {
  const std::string small = makeOrFail(dir, "small.mp4", videoRecipe(VideoCodec::H264, Container::MP4, 1.0));
  test_media::MediaRecipe bigger = videoRecipe(VideoCodec::H264, Container::MP4, 1.0);
  // Width is the one difference between the two recipes, so the refusal can come neither from the
  // codec nor from the container.
  bigger.video->width = 320;
  const std::string big = makeOrFail(dir, "big.mp4", bigger);
  ASSERT_FALSE(small.empty() || big.empty());
  av::ExportRequest request;
  request.outputPath = dir.path("out.mp4");
  request.tracks.push_back({{av::Segment{small, 0}, av::Segment{big, 0, {timeOf(0), av::Time::infinity()}, timeOf(1.0)}}});
  const av::Status done = av::Exporter(std::move(request)).run();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, av::ErrorCode::InvalidArgument) << done.error().message;
  EXPECT_FALSE(std::filesystem::exists(dir.path("out.mp4")));
}

}  // namespace
}  // namespace av_test
