// Merges that fail: the failure block hears of each once, on the main thread,
// and the success block never. Those found before the export (no name, a file
// without the needed track, an insertion that fails) start no export and no timer.
#include <gtest/gtest.h>

#include <functional>

#include "MergeFixture.h"
#include "ScratchDir.h"
#include "av/AVError.h"
#include "foundation/Description.h"
#include "foundation/RunLoop.h"

namespace merge_test {
namespace {

struct EarlyCase {
  const char* name;
  /// compositionName, or nullptr for none.
  const char* compositionName;
  long code;
  const char* mentions;
  /// Picks (or makes) the video and audio files handed to the merge.
  std::function<void(MergeFixture&, std::string& video, std::string& audio)> files;
  int64_t rangeSeconds = 3;
};

void PrintTo(const EarlyCase& c, std::ostream* os) { *os << c.name; }

class EarlyFailure : public MergeFixture, public ::testing::WithParamInterface<EarlyCase> {};

void keep(MergeFixture&, std::string&, std::string&) {}

TEST_P(EarlyFailure, IsReportedOnceAndStartsNoExport) {
  const EarlyCase& c = GetParam();
  std::string videoFile = video, audioFile = audio;
  c.files(*this, videoFile, audioFile);
  auto m = merger(c.compositionName);
  start(m, videoFile, audioFile, c.rangeSeconds);
  EXPECT_EQ(m->assetExport(), nullptr);
  EXPECT_EQ(m->exportProgressTimer(), nullptr);
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_FALSE(outcome.reportsOffMain);
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(outcome.error->domainText(), VideoAudioCompositionErrorDomain);
  EXPECT_EQ(outcome.error->code(), c.code);
  EXPECT_NE(outcome.error->text().find(c.mentions), std::string::npos) << outcome.error->text();
  EXPECT_FALSE(log.contains("exporter "));
  Weak<VideoAudioComposition> weak(m);
  m = nullptr;
  EXPECT_EQ(weak.lock(), nullptr) << "nothing keeps a merger that never started";
  tick();
  EXPECT_TRUE(outcome.progress.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyFailure,
    ::testing::Values(
        EarlyCase{"NoName", nullptr, VideoAudioCompositionErrorNoName, "compositionName", keep},
        EarlyCase{"EmptyName", "", VideoAudioCompositionErrorNoName, "compositionName", keep},
        EarlyCase{"AudioFileWithoutAudio", "out.mp4", VideoAudioCompositionErrorNoTrack, "no audio track in /var/",
                  [](MergeFixture& f, std::string&, std::string& a) { a = f.video; }},
        EarlyCase{"VideoFileWithoutVideo", "out.mp4", VideoAudioCompositionErrorNoTrack, "no video track in /var/",
                  [](MergeFixture& f, std::string& v, std::string&) { v = f.audio; }},
        EarlyCase{"AudioFileIsNoMedia", "out.mp4", VideoAudioCompositionErrorNoTrack, "notes.m4a is not a media file",
                  [](MergeFixture& f, std::string&, std::string& a) {
                    a = f.device.write(f.device.path("notes.m4a"), "shopping list");
                  }},
        EarlyCase{"EmptyRange", "out.mp4", VideoAudioCompositionErrorInsertion, "empty time range", keep, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused while the first runs: logged, never through the running merge's
// failure block (its caller would give up a good merge); refused once it has
// ended: through the failure block.
TEST_F(MergeFixture, ASecondMergeOnTheSameMergerIsRefused) {
  auto m = merger("youtubeVideo.mp4");
  start(m, video, audio, 3);
  auto first = m->assetExport();
  start(m, video, audio, 3);
  EXPECT_EQ(m->assetExport(), first) << "the running export stays the merger's";
  EXPECT_TRUE(log.contains("exporter busy: a second merge was refused while this merger merges"));
  // A refusal through the failure block would have been posted before the success.
  ASSERT_TRUE(NSRunLoop::main()->runUntil([&] { return outcome.successes == 1; }, 60));
  EXPECT_EQ(outcome.failures, 0) << "the refusal reached the running merge's failure block";
  tick();
  EXPECT_EQ(m->exportProgressTimer(), nullptr);

  start(m, video, audio, 3);
  ASSERT_TRUE(NSRunLoop::main()->runUntil([&] { return outcome.failures == 1; }, 60));
  EXPECT_EQ(outcome.error->code(), VideoAudioCompositionErrorInUse);
  EXPECT_EQ(outcome.successes, 1);
}

TEST_F(MergeFixture, AFileLeftAtTheOutputPathFailsTheExportAndStaysAsItWas) {
  const std::string left = device.write(documentsFile("youtubeVideo.mp4"), "an earlier merge");
  auto m = merger("youtubeVideo.mp4");
  start(m, video, audio, 3);
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_FALSE(outcome.reportsOffMain);
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(outcome.error->code(), AVErrorFileAlreadyExists);
  EXPECT_TRUE(log.contains("exporter Failed" + describe(outcome.error))) << "the line is the error's description, no space";
  EXPECT_EQ(av_test::readAll(device.host(left)), "an earlier merge");
}

}  // namespace
}  // namespace merge_test
