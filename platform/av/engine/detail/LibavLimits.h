// The bounds the engine sets on libavformat before it reads any file.
#pragma once

#include <cstddef>

#include "av/engine/LibavMessages.h"

namespace av::detail {

// The largest single block libav may allocate for the engine. A sample table
// names its entry count in four bytes, and libavutil grants a block of up to
// 2 GiB by default, so a few kilobytes of a damaged or hostile file could take
// that much memory before the read of the table fails; the largest table of a
// real file (ten hours at 60 frames a second) needs a fraction of this.
inline constexpr std::size_t kLargestLibavBlock = std::size_t{256} << 20;

// Sets the bound, once per process; every reader calls it before opening.
void limitLibavAllocations();

// Sends libav's messages to the engine's sink (LibavMessages.h) instead of
// stderr, once per process; every reader and writer calls it before opening.
void routeLibavMessages();

// The sink that routeLibavMessages() sends to; the front sets it (EngineEntries.h).
void setEngineMessageSink(LibavMessageSink sink);

}  // namespace av::detail
