// The media libraries' warnings and errors go to the device's log beside the
// platform's own lines: a command-line tool shows them with -v, and a person at
// a terminal never has them mixed into what the program says.
#include <string>
#include <string_view>

#include "av/engine/LibavMessages.h"
#include "foundation/NSLog.h"

namespace {

void toDeviceLog(std::string_view line) { NSLog("media: %s", std::string(line).c_str()); }

const bool routed = (av::setLibavMessageSink(toDeviceLog), true);

}  // namespace
