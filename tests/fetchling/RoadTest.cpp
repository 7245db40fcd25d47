// The whole road, from the long press to the album, in the simulated host.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "FetchlingHost.h"
#include "av/CoreMedia.h"
#include "av/engine/MediaProbe.h"
#include "foundation/NSLog.h"
#include "substrate/Substrate.h"
#include "uikit/UIKit.h"

namespace fetchling_test {
namespace {

// Every text a label is given, so the overlay's percentages can be followed.
std::vector<std::string> gLabelTexts;
// Each orig_ pointer is filled in when its hook is installed in SetUpTestSuite, and the
// replacement calls on through it so the host behaves as before.
void (*orig_setText)(id, SEL, id);
// Sees the text of every UILabel in the app, not only the overlay's, so checks on gLabelTexts have
// to look for particular texts.
void record_setText(id self, SEL cmd, id text) {
  gLabelTexts.push_back(textOf(text));
  orig_setText(self, cmd, text);
}

std::vector<std::string> tasksUnderWay() { return UIApplication::sharedApplication()->backgroundTaskNames(); }

// The merge's progress reports: the last block a merger was given.
Ref<Block<void(float)>> gLastProgressBlock;
void (*orig_setProgressBlock)(id, SEL, id);
// The Ref keeps the block alive after its merger is gone, which lets a test call it once the run
// has ended.
void record_setProgressBlock(id self, SEL cmd, id progressBlock) {
  gLastProgressBlock = kindCast<Block<void(float)>>(progressBlock);
  orig_setProgressBlock(self, cmd, progressBlock);
}

// What the app had under way when the last merge started.
std::vector<std::string> gTasksAtMergeStart;
void (*orig_compose)(id, SEL, id, CMTimeRange, id, CMTimeRange, id);
void record_compose(id self, SEL cmd, id video, CMTimeRange vr, id audio, CMTimeRange ar, id success) {
  // Read before calling on, so the list shows the tasks as the merge begins and not what the merge
  // changes.
  gTasksAtMergeStart = tasksUnderWay();
  orig_compose(self, cmd, video, vr, audio, ar, success);
}

// The album's report of a save, held back while gHoldSaveReport is set: to the
// tweak the album is still copying.
struct SaveReport {
  // Strong references, because the report may be delivered long after the call that brought it,
  // and its target, path and error must still exist then.
  Ref<NSObject> target, path, error;
};
bool gHoldSaveReport = false;
std::optional<SaveReport> gHeldSaveReport;
void (*orig_didFinishSaving)(id, SEL, id, id, void*);
// The flag is looked at when a report arrives. Turning it off later does not release a report
// already held; only deliverHeldSaveReport does that. The context is not kept, and delivery passes
// null for it.
void hold_didFinishSaving(id self, SEL cmd, id path, id error, void* context) {
  if (!gHoldSaveReport) return orig_didFinishSaving(self, cmd, path, error, context);
  gHeldSaveReport = SaveReport{self, path, error};
}
// A report must be held when this is called, since an empty optional is dereferenced otherwise.
// Tests therefore wait for has_value() first. The slot is emptied before the call, so the same
// report cannot be delivered twice.
void deliverHeldSaveReport() {
  SaveReport r = *std::exchange(gHeldSaveReport, std::nullopt);
  // Goes straight to the original method, past the hook, so the report arrives even while
  // gHoldSaveReport is set.
  orig_didFinishSaving(r.target, sel("video:didFinishSavingWithError:contextInfo:"), r.path, r.error, nullptr);
}

// The server paths of the two streams, used to slow down or stall one of them and leave the other
// alone.
const std::string kVideo = "/clip-240p.mp4";
const std::string kAudio = "/clip-audio.m4a";
const char* const kRunFiles[] = {"Ostrelle.m4a", "Ostrelle.mp4", "youtubeVideo.mp4"};

// Stops at the first step that fails. True means only that the quality was picked, not that the
// run has finished or even begun, as a choice may have to wait for an album copy.
bool startRun() { return longPressPlayer() && pick("Download video") && pick("240p"); }

bool noRunFileLeft() {
  for (const char* file : kRunFiles)
    if (documentsHold(file)) return false;
  return true;
}

// The details label of the download overlay on show ("" when none).
std::string overlayDetails() {
  auto subviews = msg<NSArray*>(UIApplication::sharedApplication()->keyWindow(), "subviews");
  std::string details;
  for (const auto& v : *subviews)
    if (std::string(object_getClassName(v)) == "HUDView") details = textOf(msg<id>(msg<id>(v, "detailsLabel"), "text"));
  // If several HUDView overlays are in the key window, the last in subview order gives the text.
  return details;
}

// Counts exact matches since SetUp cleared the list, so the figure belongs to the current test.
size_t timesShown(const std::string& text) { return std::count(gLabelTexts.begin(), gLabelTexts.end(), text); }

// Keeps the order in which the texts were set, repeats included. The empty check comes first
// because back() on an empty string is undefined.
std::vector<std::string> percentages() {
  std::vector<std::string> out;
  for (const auto& t : gLabelTexts)
    if (!t.empty() && t.back() == '%') out.push_back(t);
  return out;
}

// Shared ground for the run tests: the hooks stay in place for the whole suite, while the recorded
// texts, the album and the server faults are reset around each test.
class Road : public ::testing::Test {
 protected:
  // Runs once for the suite. Hooking a method a second time would store the replacement itself as
  // the original, and its first call would then recurse without end.
  static void SetUpTestSuite() {
    MSHookMessageEx(objc_getClass("UILabel"), sel("setText:"), &record_setText, &orig_setText);
    MSHookMessageEx(objc_getClass("VideoAudioComposition"), sel("setProgressBlock:"), &record_setProgressBlock,
                    &orig_setProgressBlock);
    MSHookMessageEx(objc_getClass("VideoAudioComposition"),
                    sel("compositionVideoUrl:videoTimeRange:audioUrl:audioTimeRange:success:"), &record_compose,
                    &orig_compose);
    MSHookMessageEx(objc_getClass("YTMainAppVideoPlayerOverlayViewController"),
                    sel("video:didFinishSavingWithError:contextInfo:"), &hold_didFinishSaving, &orig_didFinishSaving);
  }
  void SetUp() override {
    // The confirmation of the run before goes after a second.
    ASSERT_TRUE(runUntil([] { return overlayDetails().empty() && !screenShows("Saved to Photos"); }, 3));
    // Cleared only after the wait above, so texts set while the earlier run's confirmation goes
    // away are not counted for this test.
    gLabelTexts.clear();
    clearAlbum();
    world().server->clear_faults();
  }
  // Runs even when an ASSERT ends the test early, so a fault set by one test cannot slow or break
  // the next.
  void TearDown() override { world().server->clear_faults(); }
};

TEST_F(Road, FromTheLongPressToTheAlbum) {
  fdn::LogCapture log(false);
  openVideo("clip");
  ASSERT_TRUE(longPressPlayer());
  EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Download video", "Cancel"}));
  ASSERT_TRUE(pick("Download video"));
  EXPECT_EQ(sheetMessage(), "Select video quality");
  EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"240p", "Cancel"}));
  ASSERT_TRUE(pick("240p"));

  ASSERT_TRUE(runUntil(runEnded, 60)) << "the run never ended";
  EXPECT_EQ(takeAlert(), "") << "no failure alert";
  auto album = albumFiles();
  ASSERT_EQ(album.size(), 1u);
  EXPECT_NE(album[0].find("IMG_"), std::string::npos);

  auto info = av::MediaProbe::open(album[0]);
  ASSERT_TRUE(info.ok()) << info.error().message;
  ASSERT_EQ(info->tracks.size(), 2u);
  // Track order is part of what is checked, along with the count: the merged file holds exactly
  // one audio and one video track.
  EXPECT_EQ(info->tracks[0].kind, av::TrackKind::Audio) << "audio first";
  EXPECT_EQ(info->tracks[1].kind, av::TrackKind::Video);
  // The merged length may differ from the clip's 3 seconds by up to 0.2.
  EXPECT_NEAR(info->duration.seconds(), 3.0, 0.2);

  auto seen = percentages();
  for (const char* mark : {"33%", "66%", "100%"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), mark), seen.end()) << mark;
  // The other marks may come with repeats or values between them, but nothing lower may be shown
  // after 100%.
  EXPECT_EQ(seen.back(), "100%");
  for (const char* file : {"Ostrelle.m4a", "Ostrelle.mp4", "youtubeVideo.mp4"})
    EXPECT_FALSE(documentsHold(file)) << file << " is removed afterwards";

  EXPECT_TRUE(log.contains("qd | 视频总长度 : 3.000000"));
  EXPECT_TRUE(log.contains("qd | 开始下载视频"));
  EXPECT_TRUE(log.contains("qd | path:"));
  EXPECT_TRUE(log.contains("qd | 音频URL : " + world().server->url("/clip-audio.m4a")));
  EXPECT_FALSE(log.contains("SECRET-SIG")) << "stream addresses are logged without their query";
}

TEST_F(Road, ASecondQualityCancelsTheRunUnderWay) {
  // The delay keeps the first run in its video download long enough for the second choice to be
  // made while it is still going.
  world().server->set_fault(kVideo, media_server::delay_by(std::chrono::milliseconds(600)));
  openVideo("clip");
  ASSERT_TRUE(longPressPlayer());
  ASSERT_TRUE(pick("Download video"));
  ASSERT_TRUE(pick("240p"));
  ASSERT_TRUE(runUntil([] { return documentsHold("Ostrelle.mp4"); }, 20)) << "the video download started";
  ASSERT_TRUE(longPressPlayer());
  ASSERT_TRUE(pick("Download video"));
  ASSERT_TRUE(pick("240p"));
  // Lifted only after the second pick, so the first run could not finish before it was cancelled.
  world().server->clear_faults();
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  auto album = albumFiles();
  ASSERT_EQ(album.size(), 1u) << "one run reached the album";
  auto info = av::MediaProbe::open(album[0]);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->tracks.size(), 2u);
}

TEST_F(Road, ARunIsABackgroundTaskNamedForWhatItDoesAndStopsCleanlyWhenCut) {
  using Names = std::vector<std::string>;
  gTasksAtMergeStart.clear();
  // Set before the run starts so that its save report is sure to be caught. The run then stands
  // still in its album stage, where its background task can be looked at.
  gHoldSaveReport = true;
  openVideo("clip");
  ASSERT_TRUE(startRun());
  EXPECT_EQ(tasksUnderWay(), Names{"download"});
  ASSERT_TRUE(runUntil([] { return gHeldSaveReport.has_value(); }, 60));
  gHoldSaveReport = false;
  // The merge has passed by now, so its task name comes from the list recorded at its start. One
  // name in each stage shows that the earlier stage's task was ended.
  EXPECT_EQ(gTasksAtMergeStart, Names{"merge"});
  EXPECT_EQ(tasksUnderWay(), Names{"album save"});
  deliverHeldSaveReport();
  EXPECT_EQ(tasksUnderWay(), Names{}) << "the run has ended";
  EXPECT_EQ(albumFiles().size(), 1u);
  ASSERT_TRUE(runUntil([] { return !screenShows("Saved to Photos"); }, 3));
  clearAlbum();

  // The app stops mid-download: the run is cut without a word, and leaves nothing.
  world().server->set_fault(kVideo, media_server::delay_by(std::chrono::milliseconds(600)));
  ASSERT_TRUE(startRun());
  ASSERT_TRUE(runUntil([] { return documentsHold("Ostrelle.mp4"); }, 20));
  // Plays the part of the system ending the app's background time. The checks below follow at
  // once, so the run has to clean up inside this call.
  UIApplication::sharedApplication()->expireBackgroundTasks();
  EXPECT_EQ(tasksUnderWay(), Names{});
  EXPECT_EQ(overlayDetails(), "") << "the overlay is down";
  EXPECT_EQ(takeAlert(), "");
  EXPECT_TRUE(noRunFileLeft());
  world().server->clear_faults();

  // Cut during the album's copy, with a choice waiting for that copy: nothing new starts.
  gHoldSaveReport = true;
  ASSERT_TRUE(startRun());
  ASSERT_TRUE(runUntil([] { return gHeldSaveReport.has_value(); }, 60));
  gHoldSaveReport = false;
  // The first run's report is still held, so this choice can only wait. The expiry that follows
  // has to drop both the run and the waiting choice.
  ASSERT_TRUE(startRun());
  UIApplication::sharedApplication()->expireBackgroundTasks();
  // Gives a wrongly started run time to show its overlay before the checks.
  runUntil([] { return false; }, 0.2);
  EXPECT_EQ(tasksUnderWay(), Names{});
  EXPECT_FALSE(screenShows("Downloading")) << "the waiting choice started a run while the app stops";
  EXPECT_TRUE(noRunFileLeft());
  deliverHeldSaveReport();  // too late: that run was cut
  EXPECT_EQ(tasksUnderWay(), Names{});
  EXPECT_EQ(takeAlert(), "");
  clearAlbum();

  // An ordinary run after both cuts shows that no leftover state, such as a waiting choice or a
  // stopped flag, holds up the next one.
  ASSERT_TRUE(startRun());
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "") << "the next run starts clean";
  EXPECT_EQ(albumFiles().size(), 1u);
}

TEST_F(Road, ARunOutlivesItsScreenAndTheNextRunShowsItsOwnOverlay) {
  world().server->set_fault(kVideo, media_server::delay_by(std::chrono::milliseconds(600)));
  openVideo("clip");
  ASSERT_TRUE(startRun());
  ASSERT_TRUE(runUntil([] { return documentsHold("Ostrelle.mp4"); }, 20)) << "the video download started";
  // Happens while the video is still delayed, so the run has to finish its download, merge and
  // save without the screen it was started from.
  openVideo("queued");  // the person leaves the screen; the host lets its controller go
  world().server->clear_faults();
  ASSERT_TRUE(runUntil(runEnded, 60)) << "the run left behind never ended";
  EXPECT_EQ(takeAlert(), "");
  EXPECT_EQ(albumFiles().size(), 1u) << "the first run reached the album";
  EXPECT_EQ(timesShown("Saved to Photos"), 1u) << "with its confirmation";
  EXPECT_TRUE(noRunFileLeft());

  ASSERT_TRUE(runUntil([] { return !screenShows("Saved to Photos"); }, 3));
  clearAlbum();
  // Started from the "queued" screen, with no call to openVideo in between, so its overlay has to
  // appear there.
  ASSERT_TRUE(startRun());
  EXPECT_TRUE(screenShows("Downloading")) << "the second run's overlay is on the screen in front";
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  EXPECT_EQ(albumFiles().size(), 1u) << "the second run reached the album";
  EXPECT_TRUE(noRunFileLeft());
}

TEST_F(Road, AQualityOnAnotherScreenCancelsTheRunLeftBehindAndShowsItsOwnOverlay) {
  world().server->set_fault(kVideo, media_server::delay_by(std::chrono::milliseconds(600)));
  openVideo("clip");
  ASSERT_TRUE(startRun());
  ASSERT_TRUE(runUntil([] { return documentsHold("Ostrelle.mp4"); }, 20));
  openVideo("queued");
  // The first run is still held back by the delay, so this choice meets a run whose own screen has
  // already gone.
  ASSERT_TRUE(startRun());
  EXPECT_TRUE(screenShows("Downloading")) << "not the overlay left under the screen that is gone";
  world().server->clear_faults();
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  EXPECT_EQ(albumFiles().size(), 1u) << "one run reached the album";
  // With one album file, a single confirmation shows that the cancelled run did not announce a
  // save as well.
  EXPECT_EQ(timesShown("Saved to Photos"), 1u);
  EXPECT_TRUE(noRunFileLeft());
}

TEST_F(Road, LateMergeTicksOfAnEndedRunLeaveTheNextRunsOverlayAlone) {
  openVideo("clip");
  ASSERT_TRUE(startRun());
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  // A copy of its own is needed, because the next run's merge replaces gLastProgressBlock.
  Ref<Block<void(float)>> lateTicks = gLastProgressBlock;
  ASSERT_TRUE(lateTicks) << "the merge reported its progress";
  ASSERT_TRUE(runUntil([] { return !screenShows("Saved to Photos"); }, 3));
  clearAlbum();

  // The next run stays at its start while the old merge's ticks come in.
  world().server->set_fault(kAudio, media_server::stall_after(0, std::chrono::milliseconds(3000)));
  // The audio stall keeps this run from moving its own overlay, so a change seen below can only
  // come from the old block.
  ASSERT_TRUE(startRun());
  const std::string before = overlayDetails();
  (*lateTicks)(0.5f);
  EXPECT_EQ(overlayDetails(), before) << "a tick of the ended merge moved the overlay";
  (*lateTicks)(1.0f);
  // Hiding may be put off to a later turn of the run loop, so the loop is run before checking that
  // the overlay is still there.
  runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(screenShows("Downloading")) << "a full tick of the ended merge hid the overlay";
  world().server->clear_faults();
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  EXPECT_EQ(albumFiles().size(), 1u);
}

// Holding the report makes the album look busy for as long as the test needs. The second choice
// must leave the merged file alone until the report is delivered, and then start without another
// pick.
TEST_F(Road, AQualityChosenWhileTheAlbumCopiesWaitsForTheCopyAndKeepsTheEarlierVideo) {
  gHoldSaveReport = true;
  openVideo("clip");
  ASSERT_TRUE(startRun());
  ASSERT_TRUE(runUntil([] { return gHeldSaveReport.has_value(); }, 60)) << "the save never reported";
  gHoldSaveReport = false;
  ASSERT_TRUE(documentsHold("youtubeVideo.mp4"));
  ASSERT_TRUE(startRun());
  EXPECT_TRUE(documentsHold("youtubeVideo.mp4")) << "the merged file went under the album's copy";

  deliverHeldSaveReport();
  EXPECT_EQ(timesShown("Saved to Photos"), 1u) << "the earlier video is confirmed";
  // Waits for both album files and an emptied Documents, which can only hold once the second run
  // has been through to its end.
  ASSERT_TRUE(runUntil([] { return albumFiles().size() == 2 && noRunFileLeft(); }, 60))
      << "the later choice never reached the album";
  EXPECT_EQ(takeAlert(), "");
  EXPECT_EQ(timesShown("Saved to Photos"), 2u);
}

}  // namespace
}  // namespace fetchling_test
