// Running a whole session: the lines of a script in order, or the lines a
// person types, while the main run loop keeps running between them.
//
//   auto lines = host::sim::parseScript(text);
//   fdn::Status st = host::sim::runScript(*lines, steps);   // "line 4: tap: ..."
//
// Main thread only.
#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "sim/Script.h"
#include "sim/Steps.h"

namespace host::sim {

// Runs each line's step; stops at the first that fails (its line number leads
// the error) or at quit.
fdn::Status runScript(const std::vector<ScriptLine>& lines, StepRunner& steps);

// Reads steps from `in` (std::cin, or another stream that lives as long as
// the process: a thread reads it) a line at a time; the main run loop runs while it
// waits for the next line. With `interactive` on, each line is prompted for
// on `out`, and a bad or failing line is reported there and forgotten: the
// session goes on, and ends well at quit or the end of input. Otherwise the
// first bad or failing line ends the session with its error.
fdn::Status runLines(std::istream& in, StepRunner& steps, bool interactive, std::ostream& out);

}  // namespace host::sim
