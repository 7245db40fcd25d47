// The methods and properties Fetchling adds, and the progress arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FetchlingHost.h"
#include "av/CoreMedia.h"
#include "av/engine/MediaProbe.h"
#include "foundation/DeviceSettings.h"
#include "player/HostPlaybackData.h"
#include "substrate/Substrate.h"
#include "uikit/UIKit.h"

namespace fetchling_test {
namespace {

// Checks the hooks in a running host app, first by asking the Objective-C runtime what the overlay
// controller gained, then by driving whole downloads. A download goes from openVideo through
// longPressPlayer and the picks to runEnded, and its outcome is read from the alert, the album and
// the ranges handed to the merge. The tests share one process, so the album, pending alerts,
// server faults, the language and the playback override carry over from one to the next unless a
// test resets them. Two hooks record or replace values on the way and otherwise pass calls on to
// the original methods.
struct MethodCase {
  const char* selector;
  // Runtime type encoding, return type first, then self and the selector: "v@:d" returns void and
  // takes one double, and "^v" is a void pointer.
  const char* types;
};

TEST(Installation, AddsTheMethodsAndPropertiesWithTheirEncodings) {
  Class cls = objc_getClass("YTMainAppVideoPlayerOverlayViewController");
  const MethodCase methods[] = {
      {"audioURL", "@@:"}, {"setAudioURL:", "v@:@"}, {"videoURL", "@@:"}, {"setVideoURL:", "v@:@"},
      {"downloadUnit", "@@:"}, {"setDownloadUnit:", "v@:@"}, {"longPressAction:", "v@:@"},
      {"audioDownloaderikg", "v@:"}, {"downloadTaskProgress:", "v@:d"},
      {"downloadTaskDidFinishWithSavePath:", "v@:@"},
      {"video:didFinishSavingWithError:contextInfo:", "v@:@@^v"},
      {"downloadTaskDidFailWithError:", "v@:@"},
  };
  for (const auto& m : methods) {
    Method method = class_getInstanceMethod(cls, sel(m.selector));
    ASSERT_NE(method, nullptr) << m.selector;
    EXPECT_STREQ(method_getTypeEncoding(method), m.types) << m.selector;
  }
  // In an attribute string T gives the type, & means the value is retained and N means nonatomic.
  // The order matters, since the loop below compares by position.
  const std::pair<const char*, const char*> properties[] = {
      {"audioURL", "T@\"NSURL\",&,N"},
      {"videoURL", "T@\"NSURL\",&,N"},
      {"downloadUnit", "T@\"QDFileMultiDownloadUnit\",&,N"},
  };
  unsigned n = 0;
  // The runtime lists just the properties declared on this class, not inherited ones, and hands
  // over an array that the caller must free.
  objc_property_t* list = class_copyPropertyList(cls, &n);
  // Has to stop the test on a mismatch, because n also bounds the index into the three expected
  // entries.
  ASSERT_EQ(n, 3u);
  for (unsigned i = 0; i < n; ++i) {
    EXPECT_STREQ(property_getName(list[i]), properties[i].first);
    EXPECT_STREQ(property_getAttributes(list[i]), properties[i].second);
  }
  std::free(list);
}

// Stands in for a URL and adds one to an outside counter when destroyed, which makes the moment of
// release visible.
class Counted : public NSObject {
  RT_DECLARE_CLASS(Counted, NSObject)
 public:
  explicit Counted(int* deaths = nullptr) : deaths_(deaths) {}
  ~Counted() override {
    if (deaths_) ++*deaths_;
  }

 private:
  // Not owned: the counter must outlive the object. Null means nothing is counted.
  int* deaths_;
};
RT_DEFINE_CLASS(Counted) {}

TEST(Properties, EachControllerKeepsItsOwnAndReleasesOnNil) {
  int deaths = 0;
  auto first = openVideo("clip");
  // Keeps the first controller alive while the second video opens, so the raw pointer stays valid
  // for the messages below.
  Ref<NSObject> keepFirst(first);
  auto second = openVideo("queued");
  ASSERT_NE(static_cast<id>(first), static_cast<id>(second));
  EXPECT_EQ(msg<id>(second, "videoURL"), nullptr) << "a new controller reads none";
  // The test holds no reference to the new object, so its lifetime shows whether the property
  // retains and releases it.
  msg<void>(first, "setVideoURL:", make<Counted>(&deaths));
  msg<void>(second, "setVideoURL:", make<Counted>(&deaths));
  EXPECT_NE(msg<id>(first, "videoURL"), msg<id>(second, "videoURL"));
  EXPECT_EQ(msg<id>(first, "audioURL"), nullptr) << "each property has its own key";
  // Clearing the first controller must destroy its object alone: the counter goes to 1 here and
  // reaches 2 when the second controller is cleared.
  msg<void>(first, "setVideoURL:", static_cast<id>(nullptr));
  EXPECT_EQ(msg<id>(first, "videoURL"), nullptr);
  EXPECT_EQ(deaths, 1) << "the earlier value was released";
  msg<void>(second, "setVideoURL:", static_cast<id>(nullptr));
  EXPECT_EQ(deaths, 2);
}

// The range the merge is started with, caught on its way in.
CMTimeRange gVideoRange, gAudioRange;
void (*orig_compose)(id, SEL, id, CMTimeRange, id, CMTimeRange, id);
// Must match the hooked method's signature exactly, as the ranges are passed by value. It forwards
// the call so that the real merge still runs and the run can end.
void record_compose(id self, SEL cmd, id video, CMTimeRange vr, id audio, CMTimeRange ar, id success) {
  gVideoRange = vr;
  gAudioRange = ar;
  orig_compose(self, cmd, video, vr, audio, ar, success);
}

TEST(Progress, TruncatesTowardZeroAndTheMergeRangeIsWholeSecondsPlusOne) {
  // A stream that stalls keeps the run at its start, so the reports here are ours.
  world().server->set_fault("/clip-audio.m4a", media_server::stall_after(0, std::chrono::milliseconds(3000)));
  auto* c = openVideo("clip");
  ASSERT_TRUE(longPressPlayer());
  ASSERT_TRUE(pick("Download video"));
  ASSERT_TRUE(pick("240p"));
  // In double arithmetic 0.57 * 100 lands just below 57, so truncation gives 56 and 56 / 3 gives
  // 18. Rounding would give 57 and show 19%.
  msg<void>(c, "downloadTaskProgress:", 0.57);
  auto window = UIApplication::sharedApplication()->keyWindow();
  std::string details;
  auto subviews = msg<NSArray*>(window, "subviews");
  // The progress overlay is found by its class name among the window's subviews. If there is none,
  // details stays empty and the check below fails.
  for (const auto& v : *subviews)
    if (std::string(object_getClassName(v)) == "HUDView")
      details = textOf(msg<id>(msg<id>(v, "detailsLabel"), "text"));
  EXPECT_EQ(details, "18%") << "0.57 is 56 units: 56 / 3 = 18";
  world().server->clear_faults();
  ASSERT_TRUE(runUntil(runEnded, 60));
  takeAlert();
  clearAlbum();

  Class merger = objc_getClass("VideoAudioComposition");
  // Hooked after the first run has ended, so only the two runs below are recorded.
  ASSERT_TRUE(MSHookMessageEx(merger, sel("compositionVideoUrl:videoTimeRange:audioUrl:audioTimeRange:success:"),
                              &record_compose, &orig_compose));
  const std::pair<const char*, int64_t> ranges[] = {
      {"clip", 4},      // its player says 3.0 s: truncated, plus one
      {"fraction", 8},  // 7.9 s: 7, plus one; never rounded up first
  };
  for (const auto& [video, seconds] : ranges) {
    // Zeroed before each run, so a range left from the previous video cannot pass for this one's.
    gVideoRange = gAudioRange = CMTimeRange{};
    openVideo(video);
    ASSERT_TRUE(longPressPlayer());
    ASSERT_TRUE(pick("Download video"));
    ASSERT_TRUE(pick("240p"));
    ASSERT_TRUE(runUntil(runEnded, 60)) << video;
    // With a timescale of 1 the value is a count of seconds, so 7.9 s must arrive as 8/1.
    EXPECT_EQ(gVideoRange.duration.value, seconds) << video;
    EXPECT_EQ(gVideoRange.duration.timescale, 1) << video;
    EXPECT_EQ(gVideoRange.start.value, 0) << video;
    EXPECT_EQ(gAudioRange.duration.value, gVideoRange.duration.value) << video << ": both tracks get the same range";
    EXPECT_EQ(takeAlert(), "") << video;
    clearAlbum();
  }
}

// The player data the watch screen hands out, replaced while set: one controller
// that plays another video.
Ref<NSObject> gPlaybackOverride;
Ref<NSObject> (*orig_playbackData)(id, SEL);
// Falls through to the original while no override is set, so the hook can stay installed without
// affecting other tests.
Ref<NSObject> override_playbackData(id self, SEL cmd) {
  return gPlaybackOverride ? gPlaybackOverride : orig_playbackData(self, cmd);
}

// Measures the first audio track of the one saved file. It returns -1 when the album does not hold
// exactly one file, the file cannot be probed or it has no audio, and -1 fails the callers'
// comparisons.
double mergedAudioSeconds() {
  auto album = albumFiles();
  if (album.size() != 1) return -1;
  auto info = av::MediaProbe::open(album[0]);
  if (!info.ok()) return -1;
  for (const auto& t : info->tracks)
    if (t.kind == av::TrackKind::Audio) return t.duration.seconds();
  return -1;
}

// Waits up to 3 seconds for the English confirmation to leave the screen, so that one from an
// earlier run is not mistaken for the next run's.
bool confirmationGone() {
  return runUntil([] { return !screenShows("Saved to Photos"); }, 3);
}

TEST(AudioChoice, OneControllerForTwoVideosNeverTakesTheFirstVideosAudio) {
  ASSERT_TRUE(MSHookMessageEx(objc_getClass("YTMainAppVideoPlayerOverlayViewController"), sel("nerdStatsPlaybackData"),
                              &override_playbackData, &orig_playbackData));
  ASSERT_TRUE(confirmationGone());
  clearAlbum();
  openVideo("clip");  // audio itag 140, 3 s
  ASSERT_TRUE(longPressPlayer() && pick("Download video") && pick("240p"));
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  EXPECT_NEAR(mergedAudioSeconds(), 3.0, 0.2);
  ASSERT_TRUE(confirmationGone());
  // mergedAudioSeconds accepts an album of exactly one file, so the first result has to go before
  // the second run.
  clearAlbum();

  // The same controller now plays a video without itag 140: its own audio (2 s) is merged.
  const auto& catalog = world().screens->catalog();
  // No openVideo here: the controller keeps whatever the first run stored on it, and that is the
  // state under test. Audio of 3 s instead of 2 s would expose a leftover address.
  gPlaybackOverride = HostPlaybackData::forVideo(*catalog.find("otheraudio"));
  ASSERT_TRUE(longPressPlayer() && pick("Download video") && pick("240p"));
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  EXPECT_NEAR(mergedAudioSeconds(), 2.0, 0.2) << "the merge took the earlier video's audio";
  ASSERT_TRUE(confirmationGone());
  clearAlbum();

  // And then one without any audio: no menu that could start a run with an old address.
  gPlaybackOverride = HostPlaybackData::forVideo(*catalog.find("noaudio"));
  ASSERT_TRUE(longPressPlayer() && pick("Download video"));
  EXPECT_EQ(sheetTitles(), std::vector<std::string>{});
  EXPECT_EQ(takeAlert(), "This video offers no audio stream that can be saved.");
  // Without this reset every later test would be given the video without audio.
  gPlaybackOverride = nullptr;
}

TEST(Texts, ARoadInSimplifiedChinese) {
  ASSERT_TRUE(confirmationGone());
  clearAlbum();
  // Set before the video is opened and the menus are built. The setting is shared by the process,
  // so the test puts English back at its end.
  fdn::DeviceSettings::set(fdn::DeviceSettings::kLanguages, fdn::Array{"zh-Hans"});
  openVideo("clip");
  ASSERT_TRUE(longPressPlayer());
  EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"下载视频", "取消"}));
  ASSERT_TRUE(pick("下载视频"));
  EXPECT_EQ(sheetMessage(), "选择视频清晰度");
  EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"240p", "取消"}));
  ASSERT_TRUE(pick("240p"));
  EXPECT_TRUE(screenShows("正在下载…"));
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  EXPECT_TRUE(screenShows("已保存到相册"));
  // confirmationGone looks for the English text, so the wait is written out here for the Chinese
  // one.
  ASSERT_TRUE(runUntil([] { return !screenShows("已保存到相册"); }, 3));

  openVideo("noaudio");
  ASSERT_TRUE(longPressPlayer() && pick("下载视频"));
  EXPECT_EQ(takeAlert(), "该视频没有可保存的音频流。");
  fdn::DeviceSettings::set(fdn::DeviceSettings::kLanguages, fdn::Array{"en"});
  clearAlbum();
}

}  // namespace
}  // namespace fetchling_test
