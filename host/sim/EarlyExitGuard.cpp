/*
 * Keeps one flag that an exit handler reads: if it is still set when the process exits, the
 * handler reports that and forces status 1.
 */
#include "sim/EarlyExitGuard.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace host::sim {
namespace {

std::atomic<bool> gArmed{false};

void checkAtExit() {
  if (!gArmed) return;
  // _exit skips the flushing of streams, so buffered output goes out first.
  std::cout << std::flush;
  const char* line = "host-sim: the host ended before its steps were done\n";
  ssize_t ignored = ::write(STDERR_FILENO, line, std::strlen(line));
  (void)ignored;
  ::_exit(1);
}

}  // namespace

void EarlyExitGuard::arm() {
  static bool registered = std::atexit(checkAtExit) == 0;
  (void)registered;
  gArmed = true;
}

void EarlyExitGuard::disarm() { gArmed = false; }

}  // namespace host::sim
