// The front's hold on the engine: libmedia_engine.so, loaded from the folder of
// the front's own library at the first call that needs it, and kept for the
// life of the process (FFmpeg's libraries keep process-wide state).
//
//   auto entries = av::detail::engine();
//   if (!entries) return entries.error();    // EngineUnavailable, naming the cause
//   return (*entries)->probe(path);
//
// The message sink lives here too: setting it never loads the engine, and an
// engine loaded later starts with the sink set last.
//
// Thread-safety: any thread; the engine is loaded once.
#pragma once

#include "av/engine/EngineEntries.h"
#include "av/engine/Error.h"
#include "av/engine/LibavMessages.h"

namespace av::detail {

/// The engine's entries, loading it first if need be, or why it cannot be loaded.
Result<const EngineEntries*> engine();

/// Keeps `sink` for the engine, and hands it over at once if it is loaded.
void keepMessageSink(LibavMessageSink sink);

}  // namespace av::detail
