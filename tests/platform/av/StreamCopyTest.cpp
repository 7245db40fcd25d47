// The engine's merge against ffmpeg's own stream copy of the same two sources
// (`ffmpeg -copyts -c copy -movflags +faststart`, the same media libraries behind
// a program the field trusts; -copyts, since the engine too keeps a source's
// timeline where it was asked to, an audio codec's lead-in before zero
// included): each output track holds the same samples, in the same order, with
// the same timestamps, key flags and payloads. A container,
// decoder or parser the engine is denied, or a change in how it moves
// timestamps, shows here as a different track.
#include <gtest/gtest.h>

#include <algorithm>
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
using test_media::PacketRecord;
using test_media::TrackPackets;
using test_media::VideoCodec;

using test_process::CommandRun;
using test_process::quoted;

CommandRun ffmpegCopy(const std::string& out, const std::string& video, const std::string& audio) {
  return test_process::runCommand("ffmpeg -nostdin -v error -copyts -i " + quoted(video) + " -i " + quoted(audio) +
                                  " -map 0:0 -map 1:0 -c copy -movflags +faststart " + quoted(out) + " 2>&1");
}

double tickOf(const TrackPackets& t) { return static_cast<double>(t.timeBaseNum) / t.timeBaseDen; }

// Timestamps one tick apart at most, of the source's time base or either
// output's: a source that counts in milliseconds (Matroska) leaves a writer
// free to place an audio sample anywhere within its millisecond, and ffmpeg
// places it by the samples before it.
void expectSameTrack(const TrackPackets& source, const TrackPackets& ours, const TrackPackets& theirs, int track) {
  SCOPED_TRACE("track " + std::to_string(track));
  EXPECT_EQ(ours.codecName, theirs.codecName);
  ASSERT_EQ(ours.packets.size(), theirs.packets.size());
  const double tick = std::max({tickOf(source), tickOf(ours), tickOf(theirs)});
  for (size_t i = 0; i < ours.packets.size(); ++i) {
    const PacketRecord& a = ours.packets[i];
    const PacketRecord& b = theirs.packets[i];
    SCOPED_TRACE("sample " + std::to_string(i));
    EXPECT_EQ(a.crc, b.crc);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.key, b.key);
    EXPECT_NEAR(a.ptsSeconds, b.ptsSeconds, tick);
    EXPECT_NEAR(a.dtsSeconds, b.dtsSeconds, tick);
    if (::testing::Test::HasFailure()) return;  // one sample's account is enough
  }
}

class StreamCopy : public ::testing::TestWithParam<MergeCase> {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  ScratchDir dir;
};

TEST_P(StreamCopy, HoldsWhatFfmpegsStreamCopyHolds) {
  const MergeCase& c = GetParam();
  const std::string video = makeOrFail(dir, "video", c.video);
  const std::string audio = makeOrFail(dir, "audio", c.audio);

  av::Exporter exporter(requestFor(dir.path("ours.mp4"), {av::Segment{video, 0}, av::Segment{audio, 0}}));
  const av::Status done = exporter.run();
  ASSERT_TRUE(done) << done.error().message;
  const CommandRun theirs = ffmpegCopy(dir.path("ffmpeg.mp4"), video, audio);
  ASSERT_EQ(theirs.exitCode, 0) << theirs.output;

  const std::string sources[] = {video, audio};
  for (int track = 0; track < 2; ++track) {
    auto source = test_media::readTrackPackets(sources[track], 0);
    auto a = test_media::readTrackPackets(dir.path("ours.mp4"), track);
    auto b = test_media::readTrackPackets(dir.path("ffmpeg.mp4"), track);
    ASSERT_TRUE(source) << source.error().message;
    ASSERT_TRUE(a) << a.error().message;
    ASSERT_TRUE(b) << b.error().message;
    expectSameTrack(*source, *a, *b, track);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, StreamCopy,
    ::testing::Values(
        MergeCase{"H264Mp4AndAacM4a", videoRecipe(VideoCodec::H264, Container::MP4),
                  audioRecipe(AudioCodec::AAC, Container::M4A)},
        MergeCase{"H264WithBFramesAndAacM4a", videoRecipe(VideoCodec::H264, Container::MP4, 2.0, 2),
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

}  // namespace
}  // namespace av_test
