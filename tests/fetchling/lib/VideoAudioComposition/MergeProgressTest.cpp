// The progress timer: each tick reports the exporter's progress; it stops after
// the tick that finds the export over (completed, failed or cancelled), and with
// it the last hold on the merger goes.
#include <gtest/gtest.h>

#include "MergeFixture.h"
#include "av/AVError.h"
#include "foundation/RunLoop.h"

namespace merge_test {
namespace {

using MergeProgress = MergeFixture;

// Ticks once the merge has reported; the timer must stop on that tick, having
// reported `last` (or less than 1 when `last` is negative), and let the merger go.
void expectStopsOnNextTick(MergeFixture& f, Ref<VideoAudioComposition>& m, float last) {
  // Fetched before the tick, because the merger drops its timer on stopping; this reference is
  // what lets isValid() be asked afterwards.
  auto timer = m->exportProgressTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isValid()) << "the timer runs until a tick finds the export over";
  MergeFixture::tick();
  ASSERT_FALSE(f.outcome.progress.empty());
  if (last >= 0) EXPECT_EQ(f.outcome.progress.back(), last);
  else EXPECT_LT(f.outcome.progress.back(), 1.0f);
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(m->exportProgressTimer(), nullptr);
  const size_t reports = f.outcome.progress.size();
  MergeFixture::tick();
  EXPECT_EQ(f.outcome.progress.size(), reports) << "no tick after the stop";
  Weak<VideoAudioComposition> weak(m);
  // Clears the caller's own reference, so a test must not use m after this call. The local timer
  // is still held, so the release also shows that a stopped timer does not hold the merger.
  m = nullptr;
  EXPECT_TRUE(MergeFixture::waitForRelease(weak));
}

TEST_F(MergeProgress, OnSuccessTheLastReportIsOne) {
  auto m = merger("youtubeVideo.mp4");
  start(m, video, audio, 3);
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(outcome.successes, 1) << describe(outcome.error);
  expectStopsOnNextTick(*this, m, 1.0f);
  EXPECT_FALSE(outcome.progressOffMain);
}

TEST_F(MergeProgress, TicksDuringTheExportReportItAndKeepGoing) {
  // Has to come before start: the observer is attached at the moment the export starts.
  holdExportAt(0.3f);
  auto m = merger("youtubeVideo.mp4");
  start(m, video, audio, 3);
  // The manual clock stands still while this loop runs, so no report is recorded yet and the two
  // ticks below must give exactly two.
  ASSERT_TRUE(NSRunLoop::main()->runUntil([&] { return gate.reached(); }, 60));
  tick();
  tick();
  ASSERT_EQ(outcome.progress.size(), 2u);
  for (float p : outcome.progress) {
    // The export is parked at a report of at least 0.3, so both ticks find it begun but not done.
    EXPECT_GE(p, 0.3f);
    EXPECT_LT(p, 1.0f);
  }
  auto timer = m->exportProgressTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isValid());
  gate.release();
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(outcome.successes, 1);
  expectStopsOnNextTick(*this, m, 1.0f);
}

TEST_F(MergeProgress, OnFailureTheTimerStopsAtTheLastProgress) {
  // A file in the way fails the export only after it has started, so unlike the failures found
  // earlier this one leaves a timer to stop.
  device.write(documentsFile("youtubeVideo.mp4"), "an earlier merge");
  auto m = merger("youtubeVideo.mp4");
  start(m, video, audio, 3);
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(outcome.failures, 1);
  // Where a failed export's progress stands is not fixed, so the helper is only asked to see less
  // than 1.
  expectStopsOnNextTick(*this, m, -1);
}

TEST_F(MergeProgress, ACancelIsReportedOnceAsAFailureAndStopsTheTimer) {
  holdExportAt(0.3f);
  auto m = merger("youtubeVideo.mp4");
  start(m, video, audio, 3);
  ASSERT_TRUE(NSRunLoop::main()->runUntil([&] { return gate.reached(); }, 60));
  // Cancelled while parked, so the export cannot complete before the cancel arrives. The release
  // must follow, or the outcome would not come until the gate's own limit ran out.
  m->cancelMerge();
  gate.release();
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_EQ(outcome.failures, 1);
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(outcome.error->code(), AVErrorOperationCancelled);
  EXPECT_TRUE(log.contains("exporter Canceled"));
  EXPECT_FALSE(device.exists(documentsFile("youtubeVideo.mp4"))) << "no partial file";
  expectStopsOnNextTick(*this, m, -1);
  // Counted again after the ticks: the one that finds the export over must not report the cancel a
  // second time.
  EXPECT_EQ(outcome.failures, 1);
}

// The shared helper demands a progress report, which cannot come without a block, so the stop and
// the release are checked here by hand.
TEST_F(MergeProgress, WithoutAProgressBlockTheTicksStillStop) {
  auto m = merger("youtubeVideo.mp4", false);
  start(m, video, audio, 3);
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(outcome.successes, 1);
  auto timer = m->exportProgressTimer();
  ASSERT_NE(timer, nullptr);
  tick();
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(m->exportProgressTimer(), nullptr);
  EXPECT_TRUE(outcome.progress.empty());
  Weak<VideoAudioComposition> weak(m);
  m = nullptr;
  EXPECT_TRUE(waitForRelease(weak));
}

}  // namespace
}  // namespace merge_test
