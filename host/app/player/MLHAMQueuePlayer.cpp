/*
 * Exposes the weakly held delegate, answering nil once it is gone.
 */
#include "player/MLHAMQueuePlayer.h"

RT_DEFINE_CLASS(MLHAMQueuePlayer) { b.method<&MLHAMQueuePlayer::delegateImpl>("delegate"); }
