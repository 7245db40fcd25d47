// What the watch screen's playback data hands out for each kind of player: the
// objects the tweaks walk by message to find the duration and the formats.
#include <gtest/gtest.h>

#include "ScratchHost.h"
#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "player/HostPlaybackData.h"
#include "player/MLHAMPlayer.h"
#include "player/MLHAMQueuePlayer.h"
#include "runtime/Class.h"
#include "watch/YTMainAppVideoPlayerOverlayViewController.h"

namespace host {
namespace {

// The object that answers the media questions, found the way a caller must:
// the player itself, or a queue player's delegate.
Ref<NSObject> mediaSource(id player) {
  if (isKindOfClass(player, objc_getClass("MLHAMPlayer"))) return Ref<NSObject>(player);
  if (isKindOfClass(player, objc_getClass("MLHAMQueuePlayer"))) return msg<id>(player, "delegate");
  return nullptr;
}

struct KindCase {
  PlayerKind kind;
  const char* playerClass;  // nullptr: no player
};

TEST(PlayerData, EachKindAnswersThroughItsOwnRoute) {
  const KindCase cases[] = {
      {PlayerKind::Ham, "MLHAMPlayer"},
      {PlayerKind::Queue, "MLHAMQueuePlayer"},
      {PlayerKind::None, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(playerKindName(c.kind));
    auto controller =
        make<YTMainAppVideoPlayerOverlayViewController>(testing::sampleVideo("v", c.kind));
    auto data = msg<id>(controller, "nerdStatsPlaybackData");
    ASSERT_TRUE(data);
    auto player = msg<id>(data, "player");
    if (!c.playerClass) {
      EXPECT_FALSE(player);
      continue;
    }
    ASSERT_TRUE(player);
    EXPECT_STREQ(object_getClassName(player), c.playerClass);
    // A queue player knows nothing itself; only its delegate does.
    const bool answersItself = c.kind == PlayerKind::Ham;
    EXPECT_EQ(respondsToSelector(player, sel("totalMediaTime")), answersItself);
    EXPECT_EQ(respondsToSelector(player, sel("delegate")), !answersItself);
    EXPECT_FALSE(isKindOfClass(player, objc_getClass(answersItself ? "MLHAMQueuePlayer"
                                                                   : "MLHAMPlayer")));

    auto source = mediaSource(player);
    ASSERT_TRUE(source);
    EXPECT_EQ(msg<double>(source, "totalMediaTime"), 75.5);
    auto audio = msg<NSArray*>(source, "selectableAudioFormats");
    auto video = msg<NSArray*>(source, "selectableVideoFormats");
    ASSERT_TRUE(audio && video);
    EXPECT_EQ(audio->count(), 1u);
    EXPECT_EQ(video->count(), 2u);
    // The same lists on every read: a caller may enumerate them twice.
    EXPECT_TRUE(msg<NSArray*>(source, "selectableVideoFormats") == video);
  }
}

TEST(PlayerData, QueuePlayersDelegateLivesAsLongAsThePlaybackData) {
  auto data = HostPlaybackData::forVideo(testing::sampleVideo("q", PlayerKind::Queue));
  auto player = msg<id>(data, "player");
  Weak<NSObject> delegate(msg<id>(player, "delegate").get());
  EXPECT_TRUE(delegate.lock());
  data = nullptr;
  EXPECT_FALSE(delegate.lock());
}

TEST(PlayerData, FormatStreamsCarryTheCatalogFields) {
  auto data = HostPlaybackData::forVideo(testing::sampleVideo("f"));
  auto player = msg<id>(data, "player");
  auto audio = msg<NSArray*>(player, "selectableAudioFormats");
  auto video = msg<NSArray*>(player, "selectableVideoFormats");

  auto a = msg<id>(audio->objectAtIndex(0), "formatStream");
  EXPECT_EQ(msg<int>(a, "itag"), 140);
  EXPECT_EQ(textOf(msg<NSString*>(a, "URL")), "http://127.0.0.1:1/f.m4a");
  EXPECT_EQ(textOf(msg<NSString*>(a, "mimeType")), "audio/mp4");
  EXPECT_FALSE(msg<NSString*>(a, "qualityLabel"));
  EXPECT_EQ(msg<long long>(a, "bitrate"), 128000);

  auto labelled = msg<id>(video->objectAtIndex(0), "formatStream");
  EXPECT_EQ(msg<int>(labelled, "itag"), 137);
  EXPECT_EQ(textOf(msg<NSString*>(labelled, "qualityLabel")), "1080p");
  auto unlabelled = msg<id>(video->objectAtIndex(1), "formatStream");
  EXPECT_FALSE(msg<NSString*>(unlabelled, "qualityLabel"));  // nil, not ""
  EXPECT_EQ(textOf(msg<NSString*>(unlabelled, "mimeType")), "video/webm");
}

}  // namespace
}  // namespace host
