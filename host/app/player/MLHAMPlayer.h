// The watch screen's usual player: it answers the media's duration and its
// lists of selectable formats itself.
//
//   auto player = make<MLHAMPlayer>(host::MediaLists::fromCatalog(video));
//   double seconds = msg<double>(player, "totalMediaTime");
//   auto audio = msg<NSArray*>(player, "selectableAudioFormats");
#pragma once

#include "player/MediaSource.h"

class MLHAMPlayer : public NSObject {
  RT_DECLARE_CLASS(MLHAMPlayer, NSObject)
 public:
  MLHAMPlayer() = default;
  explicit MLHAMPlayer(host::MediaLists media) : media_(std::move(media)) {}

 private:
  double totalMediaTimeImpl() const { return media_.duration; }
  Ref<NSArray> selectableAudioFormatsImpl() const { return media_.audio; }
  Ref<NSArray> selectableVideoFormatsImpl() const { return media_.video; }

  host::MediaLists media_;
};
