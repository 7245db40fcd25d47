// host-sim's command line:
//
//   host-sim [--device-root DIR] [--catalog FILE] [--script FILE|-] [--tweaks DIR]
//            [--photos granted|limited|denied|restricted] [--snapshots DIR]
//            [--serve [PORT]] [--quit-wait SECONDS] [--log]
//   host-sim --catalog FILE --list-videos
//   host-sim --help | --version
//
// --script - reads the whole script from stdin; without --script the steps are
// read from stdin a line at a time, as a person types them. --photos says what
// the user answers when the app asks for the photo library (the device forgets
// any earlier answer for the session); "restricted" means nobody may grant it.
// --snapshots DIR writes a picture of the screen after each `screen` step.
// --serve [PORT] serves the live device page on 127.0.0.1 (PORT 0, the
// default, takes any free port; a port in use is an error; the printed
// address carries the session's secret, DevicePage.h) and, once the steps
// have ended without a quit, keeps serving until interrupted (Ctrl-C).
// --quit-wait bounds how long the end of the session waits for what the app
// still has under way (default 120 s; 0 cuts it at once).
// --list-videos prints the catalog's video ids, one a line, and ends. The
// tweaks' log lines go to the device's system log only, unless --log shows
// them on stderr too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/core/Result.h"

namespace host::sim {

inline constexpr double kDefaultQuitWaitSeconds = 120;

struct Options {
  std::optional<std::string> deviceRoot;
  std::optional<std::string> catalog;
  std::optional<std::string> script;  // "-" for stdin
  std::optional<std::string> tweaks;
  std::optional<std::string> snapshots;  // a folder
  std::optional<int> serve;              // a port on 127.0.0.1, 0 for any
  std::optional<long> photos;  // a photo-library authorisation status, 1 to 4
  double quitWait = kDefaultQuitWaitSeconds;
  bool listVideos = false;
  bool log = false;
  bool help = false;
  bool version = false;
};

inline constexpr const char* kUsage =
    "usage: host-sim [--device-root DIR] [--catalog FILE] [--script FILE|-] [--tweaks DIR] "
    "[--photos granted|limited|denied|restricted] [--snapshots DIR] [--serve [PORT]]"
    " [--quit-wait SECONDS] [--log] [--list-videos]";

inline constexpr const char* kHelp =
    "Runs the host app on a simulated device with the built tweaks, and a session of\n"
    "steps: from --script FILE (- for standard input), else typed at the prompt\n"
    "(type help for the steps).\n"
    "\n"
    "  --device-root DIR   the device (default: $SIM_DEVICE_ROOT, else\n"
    "                      $XDG_DATA_HOME/host-sim/device, the one defaults works on)\n"
    "  --catalog FILE      the videos the home screen offers (a property list)\n"
    "  --script FILE|-     the steps, one a line\n"
    "  --tweaks DIR        the built tweaks to install (default: build/tweaks)\n"
    "  --photos ANSWER     what the user answers when asked for the photo library\n"
    "  --snapshots DIR     a picture of the screen after each screen step, in DIR\n"
    "  --serve [PORT]      serve the live device page on 127.0.0.1 (PORT 0, the\n"
    "                      default, takes any free port; a port in use is an error)\n"
    "                      and, once the steps end without a quit, until Ctrl-C;\n"
    "                      the printed address carries the session's secret\n"
    "  --quit-wait SECONDS how long the end of the steps waits for a download, merge\n"
    "                      or album save under way before it cuts it (default 120)\n"
    "  --log               the tweaks' log lines on stderr too (always in the device's\n"
    "                      /var/log/syslog)\n"
    "  --list-videos       print the catalog's video ids and end\n"
    "  -h, --help          this help\n"
    "      --version       the version\n"
    "\n"
    "Exit status: 0 when the session ended at quit or the end of its steps, 1 when a\n"
    "scripted step failed, work under way had to be cut or the host ended early, 2 for\n"
    "a usage error.\n";

fdn::Result<Options> parseOptions(const std::vector<std::string>& args);

}  // namespace host::sim
