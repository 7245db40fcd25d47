// What the app still has under way when a session ends (its background tasks:
// a download, a merge, an album save), let finish before the host stops, as a
// phone keeps a save going for a while after the app has gone.
//
//   fdn::Status ended = host::sim::letRunsUnderWayEnd(std::cout, 120);
//   if (!ended) fail(ended.error().message);   // "quit cut the merge under way after 120 s"
//
// Main thread only.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "foundation/core/Result.h"

namespace host::sim {

// "the download", "the merge and the album save": what the names say is under way.
std::string underWayText(const std::vector<std::string>& names);

// Says on `out` what is under way, if anything, and runs the main run loop until
// it has ended or `seconds` have passed; then cuts what is left (each task's
// expiration handler runs) and fails saying what was cut.
fdn::Status letRunsUnderWayEnd(std::ostream& out, double seconds);
// Cuts what is under way at once (a session that failed), saying so on `out`.
void cutRunsUnderWay(std::ostream& out);

}  // namespace host::sim
