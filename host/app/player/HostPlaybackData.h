// What the watch screen's `nerdStatsPlaybackData` returns: an object whose
// `player` is the current player, made for a catalog video by the kind its
// entry asks for: an MLHAMPlayer, an MLHAMQueuePlayer with its delegate, or
// no player at all.
//
//   auto data = HostPlaybackData::forVideo(video);
//   auto player = msg<id>(data, "player");   // nil for player "none"
#pragma once

#include "catalog/Catalog.h"
#include "runtime/ClassDef.h"

class HostPlaybackData : public NSObject {
  RT_DECLARE_CLASS(HostPlaybackData, NSObject)
 public:
  HostPlaybackData() = default;
  HostPlaybackData(Ref<NSObject> player, Ref<NSObject> keepAlive)
      : player_(std::move(player)), keepAlive_(std::move(keepAlive)) {}
  static Ref<HostPlaybackData> forVideo(const host::CatalogVideo& video);

 private:
  Ref<NSObject> playerImpl() const { return player_; }

  Ref<NSObject> player_;     // nil when the video has no player
  Ref<NSObject> keepAlive_;  // the queue player's delegate, which it holds weakly
};
