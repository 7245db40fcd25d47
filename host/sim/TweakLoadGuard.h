// Names the tweak whose load-time entry takes the host down.
//
//   host::sim::TweakLoadGuard guard;              // while the tweaks load
//   loadInstalledTweaks(log, [&](const std::string& lib) { guard.loading(lib); });
//
// loading() flushes the host's buffered output, so nothing printed so far is
// lost, and notes the library; a crash signal (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) until the guard goes prints "host-sim: <library> crashed
// while loading (<signal>)" on stderr and then takes its usual course.
//
// One guard at a time, on the main thread; the signal handler reads only what
// loading() wrote before the library's code ran.
#pragma once

#include <csignal>
#include <string>

namespace host::sim {

class TweakLoadGuard {
 public:
  TweakLoadGuard();
  ~TweakLoadGuard();
  TweakLoadGuard(const TweakLoadGuard&) = delete;
  TweakLoadGuard& operator=(const TweakLoadGuard&) = delete;

  void loading(const std::string& library);
};

}  // namespace host::sim
