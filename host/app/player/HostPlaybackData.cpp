/*
 * Chooses the player for a catalog video and bundles it with whatever must live as long as it
 * does.
 */
#include "player/HostPlaybackData.h"

#include "player/MLHAMPlayer.h"
#include "player/MLHAMQueuePlayer.h"

Ref<HostPlaybackData> HostPlaybackData::forVideo(const host::CatalogVideo& video) {
  switch (video.player) {
    case host::PlayerKind::Ham:
      return make<HostPlaybackData>(make<MLHAMPlayer>(host::MediaLists::fromCatalog(video)),
                                    nullptr);
    case host::PlayerKind::Queue: {
      auto delegate = make<HostQueueDelegate>(host::MediaLists::fromCatalog(video));
      // The player's own link to the delegate is weak, so without this second argument the
      // delegate would be gone once the function returns.
      return make<HostPlaybackData>(make<MLHAMQueuePlayer>(delegate.get()), delegate);
    }
    case host::PlayerKind::None:
      break;
  }
  return make<HostPlaybackData>(nullptr, nullptr);
}

RT_DEFINE_CLASS(HostPlaybackData) { b.method<&HostPlaybackData::playerImpl>("player"); }
