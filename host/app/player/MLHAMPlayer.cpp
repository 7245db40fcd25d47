/*
 * Registers the same three selectors as the queue delegate, so callers can read either alike.
 */
#include "player/MLHAMPlayer.h"

RT_DEFINE_CLASS(MLHAMPlayer) {
  b.method<&MLHAMPlayer::totalMediaTimeImpl>("totalMediaTime");
  b.method<&MLHAMPlayer::selectableAudioFormatsImpl>("selectableAudioFormats");
  b.method<&MLHAMPlayer::selectableVideoFormatsImpl>("selectableVideoFormats");
}
