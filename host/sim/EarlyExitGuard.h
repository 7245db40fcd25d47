// A host that ends before its session is done is not a success: a tweak (or
// anything else) calling exit() in the middle of the steps ends the process
// with status 1 and a line that says so, whatever status it asked for.
//
//   host::sim::EarlyExitGuard::arm();      // at start
//   ...run the session...
//   host::sim::EarlyExitGuard::disarm();   // the session ended as it should
//
// Main thread; the check runs among the process's exit handlers.
#pragma once

namespace host::sim {

struct EarlyExitGuard {
  static void arm();
  static void disarm();
};

}  // namespace host::sim
