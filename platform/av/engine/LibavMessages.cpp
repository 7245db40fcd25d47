/*
 * Passes the sink to the state shared with the engine's loader.
 */
#include "av/engine/LibavMessages.h"

#include "av/engine/detail/EngineLibrary.h"

namespace av {

void setLibavMessageSink(LibavMessageSink sink) { detail::keepMessageSink(sink); }

}  // namespace av
