// The methods and properties Fetchling adds, and the progress arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FetchlingHost.h"
#include "av/CoreMedia.h"
#include "substrate/Substrate.h"
#include "uikit/UIKit.h"

namespace fetchling_test {
namespace {

struct MethodCase {
  const char* selector;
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
  const std::pair<const char*, const char*> properties[] = {
      {"audioURL", "T@\"NSURL\",&,N"},
      {"videoURL", "T@\"NSURL\",&,N"},
      {"downloadUnit", "T@\"QDFileMultiDownloadUnit\",&,N"},
  };
  unsigned n = 0;
  objc_property_t* list = class_copyPropertyList(cls, &n);
  ASSERT_EQ(n, 3u);
  for (unsigned i = 0; i < n; ++i) {
    EXPECT_STREQ(property_getName(list[i]), properties[i].first);
    EXPECT_STREQ(property_getAttributes(list[i]), properties[i].second);
  }
  std::free(list);
}

class Counted : public NSObject {
  RT_DECLARE_CLASS(Counted, NSObject)
 public:
  explicit Counted(int* deaths = nullptr) : deaths_(deaths) {}
  ~Counted() override {
    if (deaths_) ++*deaths_;
  }

 private:
  int* deaths_;
};
RT_DEFINE_CLASS(Counted) {}

TEST(Properties, EachControllerKeepsItsOwnAndReleasesOnNil) {
  int deaths = 0;
  auto first = openVideo("clip");
  Ref<NSObject> keepFirst(first);
  auto second = openVideo("queued");
  ASSERT_NE(static_cast<id>(first), static_cast<id>(second));
  EXPECT_EQ(msg<id>(second, "videoURL"), nullptr) << "a new controller reads none";
  msg<void>(first, "setVideoURL:", make<Counted>(&deaths));
  msg<void>(second, "setVideoURL:", make<Counted>(&deaths));
  EXPECT_NE(msg<id>(first, "videoURL"), msg<id>(second, "videoURL"));
  EXPECT_EQ(msg<id>(first, "audioURL"), nullptr) << "each property has its own key";
  msg<void>(first, "setVideoURL:", static_cast<id>(nullptr));
  EXPECT_EQ(msg<id>(first, "videoURL"), nullptr);
  EXPECT_EQ(deaths, 1) << "the earlier value was released";
  msg<void>(second, "setVideoURL:", static_cast<id>(nullptr));
  EXPECT_EQ(deaths, 2);
}

// The range the merge is started with, caught on its way in.
CMTimeRange gVideoRange, gAudioRange;
void (*orig_compose)(id, SEL, id, CMTimeRange, id, CMTimeRange, id);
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
  msg<void>(c, "downloadTaskProgress:", 0.57);
  auto window = UIApplication::sharedApplication()->keyWindow();
  std::string details;
  auto subviews = msg<NSArray*>(window, "subviews");
  for (const auto& v : *subviews)
    if (std::string(object_getClassName(v)) == "HUDView")
      details = textOf(msg<id>(msg<id>(v, "detailsLabel"), "text"));
  EXPECT_EQ(details, "18%") << "0.57 is 56 units: 56 / 3 = 18";
  world().server->clear_faults();
  ASSERT_TRUE(runUntil(runEnded, 60));
  takeAlert();
  clearAlbum();

  Class merger = objc_getClass("VideoAudioComposition");
  ASSERT_TRUE(MSHookMessageEx(merger, sel("compositionVideoUrl:videoTimeRange:audioUrl:audioTimeRange:success:"),
                              &record_compose, &orig_compose));
  c = openVideo("clip");  // its player says 3.0 s
  ASSERT_TRUE(longPressPlayer());
  ASSERT_TRUE(pick("Download video"));
  ASSERT_TRUE(pick("240p"));
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(gVideoRange.duration.value, 4) << "3.0 s truncated, plus one";
  EXPECT_EQ(gVideoRange.duration.timescale, 1);
  EXPECT_EQ(gVideoRange.start.value, 0);
  EXPECT_EQ(gAudioRange.duration.value, gVideoRange.duration.value) << "both tracks get the same range";
  takeAlert();
  clearAlbum();
}

}  // namespace
}  // namespace fetchling_test
