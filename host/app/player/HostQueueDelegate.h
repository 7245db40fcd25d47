// The object a queue player asks about what it plays: it answers the duration
// and the format lists, as MLHAMPlayer does for itself.
#pragma once

#include "player/MediaSource.h"

class HostQueueDelegate : public NSObject {
  RT_DECLARE_CLASS(HostQueueDelegate, NSObject)
 public:
  HostQueueDelegate() = default;
  explicit HostQueueDelegate(host::MediaLists media) : media_(std::move(media)) {}

 private:
  double totalMediaTimeImpl() const { return media_.duration; }
  Ref<NSArray> selectableAudioFormatsImpl() const { return media_.audio; }
  Ref<NSArray> selectableVideoFormatsImpl() const { return media_.video; }

  host::MediaLists media_;
};
