// Where the media libraries' own warnings and errors go (a damaged index they
// met, a detail of a codec they had to guess). Nowhere until a sink is set: a
// program's terminal shows only its own words, and the engine's errors already
// say what failed. The platform's media classes send them to the device's log.
//
// Thread-safety: the sink is called from whichever thread reads or writes a
// file, one line at a time; setting it is safe at any time.
#pragma once

#include <string_view>

namespace av {

using LibavMessageSink = void (*)(std::string_view line);

void setLibavMessageSink(LibavMessageSink sink);

}  // namespace av
