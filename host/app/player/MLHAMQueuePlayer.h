// A player of a queue: it knows nothing of the media itself and answers only
// `delegate`, the object that does. The delegate is held weakly, as delegates
// are; whoever made the pair (the playback data) keeps it alive.
#pragma once

#include "player/HostQueueDelegate.h"

class MLHAMQueuePlayer : public NSObject {
  RT_DECLARE_CLASS(MLHAMQueuePlayer, NSObject)
 public:
  MLHAMQueuePlayer() = default;
  explicit MLHAMQueuePlayer(HostQueueDelegate* delegate) : delegate_(delegate) {}

 private:
  Ref<NSObject> delegateImpl() const { return delegate_.lock(); }

  Weak<HostQueueDelegate> delegate_;
};
