// Export sessions over compositions and file assets: what lands in the file (every
// sample of every range, tracks in composition order, the index where asked), and
// how the session reports it (status, rising progress, one completion call on a
// background queue).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "ExportChecks.h"
#include "ExportSessionFixture.h"
#include "Mp4Boxes.h"
#include "PacketDigest.h"
#include "av/AVError.h"
#include "av/engine/MediaProbe.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

// Runs export sessions from start to completion handler on a temporary device, then reads the
// written file back and compares it with its sources. CompositionExport repeats one thorough check
// over several codec pairs, while SessionExport keeps one pair of four-second files for ranges,
// box order, progress, cancelling and repeated calls. A test makes its sources, builds a
// composition or file asset, wraps it in a session and sets any observer before exportAndWait,
// which returns once the handler has run. What observers record is kept in atomics or under a
// mutex, since the export does not run on the test's thread.
class CompositionExport : public ExportSessionFixture, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(CompositionExport, WritesEverySampleWithTheAudioTrackFirst) {
  // The files are named without an extension because the container changes from case to case.
  const std::string video = device.make("video", GetParam().video);
  const std::string audio = device.make("audio", GetParam().audio);
  ASSERT_FALSE(video.empty() || audio.empty());
  auto composition = audioThenVideo(audio, kWhole, video, kWhole);
  ASSERT_TRUE(composition);
  auto session = sessionFor(composition);
  EXPECT_EQ(session->status(), AVAssetExportSessionStatusUnknown);
  EXPECT_EQ(session->progress(), 0.0f);

  auto done = exportAndWait(session);
  // Stops here with the session's error when the export failed, since everything below reads the
  // finished file.
  ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted) << describe(session->error());
  EXPECT_EQ(session->error(), nullptr);
  EXPECT_EQ(session->progress(), 1.0f);
  EXPECT_EQ(done->calls, 1);
  EXPECT_FALSE(done->onMainThread) << "the completion runs on a background queue";
  EXPECT_EQ(done->statusSeen, AVAssetExportSessionStatusCompleted);

  // The session works with device paths, but the probe and the packet reader open files on the
  // host, so the path is translated first.
  const std::string out = device.host(outputPath());
  auto info = av::MediaProbe::open(out);
  ASSERT_TRUE(info) << info.error().message;
  ASSERT_EQ(info->tracks.size(), 2u);
  EXPECT_EQ(info->tracks[0].kind, av::TrackKind::Audio);
  EXPECT_EQ(info->tracks[1].kind, av::TrackKind::Video);
  // Listed in the order audioThenVideo adds its tracks, so one index picks both the source file
  // and the matching output track.
  const std::string sources[] = {audio, video};
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t == 0 ? "audio" : "video");
    // Each source file holds a single track, hence 0 here, while the output is read at track t.
    auto in = test_media::readTrackPackets(device.host(sources[t]), 0);
    auto got = test_media::readTrackPackets(out, t);
    ASSERT_TRUE(in && got);
    // Equal checksums over the whole list show that samples were copied without re-encoding, and
    // that none was lost, added or moved.
    EXPECT_EQ(checksums(got->packets), checksums(in->packets));
    // Both tracks are measured against the video recipe's length, so a case must pair sources of
    // the same length. The 0.1 s leaves room for the last frame of either codec.
    EXPECT_NEAR(info->tracks[t].duration.seconds(), GetParam().video.seconds, 0.1);
  }
  const auto boxes = test_media::topLevelBoxes(out);
  // The media box has to be found before its position can serve as the mark the index must come
  // ahead of.
  ASSERT_GE(test_media::boxPosition(boxes, "mdat"), 0);
  EXPECT_LT(test_media::boxPosition(boxes, "moov"), test_media::boxPosition(boxes, "mdat"));
}

// The pairs cover MP4, MOV, M4A, WebM and Matroska sources, and every one is written out as
// MPEG-4.
INSTANTIATE_TEST_SUITE_P(
    Sources, CompositionExport,
    ::testing::Values(MergeCase{"H264Mp4AndAacM4a", videoRecipe(VideoCodec::H264, Container::MP4),
                                audioRecipe(AudioCodec::AAC, Container::M4A)},
                      MergeCase{"HevcMovAndAacM4a", videoRecipe(VideoCodec::HEVC, Container::MOV),
                                audioRecipe(AudioCodec::AAC, Container::M4A)},
                      MergeCase{"Vp9WebMAndOpusWebM", videoRecipe(VideoCodec::VP9, Container::WebM),
                                audioRecipe(AudioCodec::Opus, Container::WebM)},
                      MergeCase{"Av1MatroskaAndOpusMatroska", videoRecipe(VideoCodec::AV1, Container::Matroska),
                                audioRecipe(AudioCodec::Opus, Container::Matroska)}),
    [](const auto& info) { return std::string(info.param.name); });

class SessionExport : public ExportSessionFixture {
 protected:
  void SetUp() override {
    video = device.make("video.mp4", videoRecipe(VideoCodec::H264, Container::MP4, 4.0));
    audio = device.make("audio.m4a", audioRecipe(AudioCodec::AAC, Container::M4A, 4.0));
    ASSERT_FALSE(video.empty() || audio.empty());
  }
  std::string video, audio;
};

TEST_F(SessionExport, TakesOnlyTheInsertedRanges) {
  // CMTimeMake takes a value and a timescale, so this range starts at 1/1 = 1 s, lasts 2/1 = 2 s
  // and ends at 3 s.
  const CMTimeRange middle = CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(2, 1));
  auto session = sessionFor(audioThenVideo(audio, middle, video, middle));
  exportAndWait(session);
  ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted) << describe(session->error());
  const std::string sources[] = {audio, video};
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t == 0 ? "audio" : "video");
    auto in = test_media::readTrackPackets(device.host(sources[t]), 0);
    auto got = test_media::readTrackPackets(device.host(outputPath()), t);
    ASSERT_TRUE(in && got);
    // The same 1.0 and 2.0 seconds as the inserted range. Only track 1, the video, is expected to
    // begin at an earlier key frame when no key frame lies on the start.
    const auto expected = expectedSamples(*in, t == 1, 1.0, 2.0);
    // Without this, an empty expectation would agree with an output track that holds nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(checksums(got->packets), checksums(expected));
  }
}

TEST_F(SessionExport, AFileAssetGoesOutWholeInFileOrder) {
  test_media::MediaRecipe recipe = videoRecipe(VideoCodec::VP9, Container::WebM, 1.0);
  // Adding audio to the video recipe puts two tracks in one file.
  recipe.audio = test_media::AudioRecipe{AudioCodec::Opus, 48000, 2};
  const std::string both = device.make("both.webm", recipe);
  // The asset goes to the session directly, so no composition puts the audio first. Track t of the
  // output must therefore match track t of the source.
  auto session = sessionFor(make<AVURLAsset>(NSURL::fileURLWithPath(both).get(), nullptr));
  exportAndWait(session);
  ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted) << describe(session->error());
  for (int t = 0; t < 2; ++t) {
    auto in = test_media::readTrackPackets(device.host(both), t);
    auto got = test_media::readTrackPackets(device.host(outputPath()), t);
    ASSERT_TRUE(in && got);
    EXPECT_EQ(got->codecName, in->codecName);
    EXPECT_EQ(checksums(got->packets), checksums(in->packets)) << "track " << t;
  }
}

TEST_F(SessionExport, WithoutNetworkOptimisationTheIndexFollowsTheMedia) {
  auto session = sessionFor(audioThenVideo(audio, kWhole, video, kWhole));
  // sessionFor switches this on, so it is turned off again before the export starts.
  session->setShouldOptimizeForNetworkUse(false);
  exportAndWait(session);
  ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted);
  const auto boxes = test_media::topLevelBoxes(device.host(outputPath()));
  EXPECT_LT(test_media::boxPosition(boxes, "mdat"), test_media::boxPosition(boxes, "moov"));
}

TEST_F(SessionExport, ProgressRisesToOneWhileTheStatusIsExporting) {
  auto session = sessionFor(audioThenVideo(audio, kWhole, video, kWhole));
  std::mutex lock;
  std::vector<float> seen;
  std::vector<long> statuses;
  // The observer belongs to the session, so a counted reference captured in it would have the
  // session keep itself alive. The plain pointer stays valid because the local reference outlives
  // the export.
  AVAssetExportSession* raw = session.get();
  session->setProgressObserver([&, raw](float p) {
    std::lock_guard guard(lock);
    // Records the session's own progress() and not the argument, so the test covers what a caller
    // polling the session would see.
    seen.push_back(raw->progress());
    statuses.push_back(raw->status());
  });
  exportAndWait(session);
  ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted);
  std::lock_guard guard(lock);
  // Also makes the front() and back() calls below valid, which they would not be on an empty list.
  ASSERT_GE(seen.size(), 10u);
  for (size_t i = 1; i < seen.size(); ++i) ASSERT_GE(seen[i], seen[i - 1]) << "report " << i;
  EXPECT_GT(seen.front(), 0.0f);
  // A first report under one half shows that progress is given along the way and not just near the
  // end.
  EXPECT_LT(seen.front(), 0.5f);
  EXPECT_EQ(seen.back(), 1.0f);
  // This includes the report of 1.0: the status turns Completed only after the last progress
  // report.
  for (long s : statuses) EXPECT_EQ(s, AVAssetExportSessionStatusExporting);
}

TEST_F(SessionExport, ACancelMidwayEndsCancelledAndLeavesNoFile) {
  auto session = sessionFor(audioThenVideo(audio, kWhole, video, kWhole));
  AVAssetExportSession* raw = session.get();
  std::atomic<bool> sawPartialFile{false};
  const std::string out = device.host(outputPath());
  session->setProgressObserver([&, raw](float p) {
    if (p < 0.3f) return;
    // Looked up before the cancel, to prove there was a file to remove. Otherwise its absence at
    // the end would show nothing.
    sawPartialFile = std::filesystem::exists(out);
    raw->cancelExport();
  });
  auto done = exportAndWait(session);
  // A cancelled export still owes its caller one completion call.
  EXPECT_EQ(done->calls, 1);
  ASSERT_EQ(session->status(), AVAssetExportSessionStatusCancelled);
  ASSERT_NE(session->error(), nullptr);
  EXPECT_EQ(session->error()->code(), AVErrorOperationCancelled);
  EXPECT_TRUE(sawPartialFile.load());
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_LT(session->progress(), 1.0f);
}

TEST_F(SessionExport, ACancelBeforeTheStartEndsCancelledAtOnce) {
  auto session = sessionFor(audioThenVideo(audio, kWhole, video, kWhole));
  session->cancelExport();
  // Cancelling a session that has not started leaves its status alone. The request is remembered,
  // and the later export call ends Cancelled, still through its handler.
  EXPECT_EQ(session->status(), AVAssetExportSessionStatusUnknown);
  exportAndWait(session);
  EXPECT_EQ(session->status(), AVAssetExportSessionStatusCancelled);
  EXPECT_FALSE(device.exists(outputPath()));
  EXPECT_EQ(session->progress(), 0.0f);
}

TEST_F(SessionExport, ASecondExportCallOnlyCallsItsOwnHandler) {
  auto session = sessionFor(audioThenVideo(audio, kWhole, video, kWhole));
  auto first = exportAndWait(session);
  ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted);
  // Keeps the bytes of the first export, to show that the second call leaves the file as it is.
  const std::string written = readAll(device.host(outputPath()));
  // The output now exists, so a real second run would end Failed with the file-exists error.
  // Status Completed and unchanged bytes show that nothing was run again.
  auto second = exportAndWait(session);
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 1);
  EXPECT_EQ(session->status(), AVAssetExportSessionStatusCompleted);
  EXPECT_EQ(readAll(device.host(outputPath())), written);
}

// An export leaves its working set with the thread that ran it, so the exports
// that follow run there too rather than on a new thread each.
TEST_F(SessionExport, ExportsOneAfterAnotherReuseTheirThread) {
  // A set keeps each thread id once, so four exports on one thread leave a single entry.
  std::set<pid_t> threads;
  for (int i = 0; i < 4; ++i) {
    // An export refuses to write over an existing file, so the last round's output has to go
    // first. In the first round there is nothing to remove, which is no error.
    std::filesystem::remove(device.host(outputPath()));
    auto session = sessionFor(audioThenVideo(audio, kWhole, video, kWhole));
    std::atomic<pid_t> ranOn{0};
    // The observer is called on the exporting thread, so the id taken here is that thread's. Later
    // reports store the same value again.
    session->setProgressObserver([&ranOn](float) { ranOn = ::gettid(); });
    exportAndWait(session);
    ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted) << describe(session->error());
    threads.insert(ranOn.load());
  }
  // One thread, or two where the next export came while the last one's thread
  // was still letting go of it.
  EXPECT_LE(threads.size(), 2u);
}

}  // namespace
}  // namespace av_test
