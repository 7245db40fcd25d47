/*
 * Binds the three media selectors to answers read straight from the lists given at construction.
 */
#include "player/HostQueueDelegate.h"

RT_DEFINE_CLASS(HostQueueDelegate) {
  b.method<&HostQueueDelegate::totalMediaTimeImpl>("totalMediaTime");
  b.method<&HostQueueDelegate::selectableAudioFormatsImpl>("selectableAudioFormats");
  b.method<&HostQueueDelegate::selectableVideoFormatsImpl>("selectableVideoFormats");
}
