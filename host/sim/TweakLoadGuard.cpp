#include "sim/TweakLoadGuard.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace host::sim {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];

// Read by the signal handler, so plain storage written before the library runs.
char gMessage[512];
size_t gMessageLength = 0;
struct sigaction gPrevious[kSignalCount];

void onCrash(int signal) {
  if (gMessageLength > 0) {
    ssize_t ignored = ::write(STDERR_FILENO, gMessage, gMessageLength);
    (void)ignored;
  }
  // The usual course: the previous handler (or the default) takes the signal
  // raised again here, which stays pending until this handler returns.
  for (size_t i = 0; i < kSignalCount; ++i)
    if (kCrashSignals[i] == signal) sigaction(signal, &gPrevious[i], nullptr);
  raise(signal);
}

}  // namespace

TweakLoadGuard::TweakLoadGuard() {
  struct sigaction action {};
  action.sa_handler = onCrash;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &action, &gPrevious[i]);
}

TweakLoadGuard::~TweakLoadGuard() {
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kCrashSignals[i], &gPrevious[i], nullptr);
  gMessageLength = 0;
}

void TweakLoadGuard::loading(const std::string& library) {
  std::cout << std::flush;
  std::cerr << std::flush;
  int n = std::snprintf(gMessage, sizeof gMessage, "host-sim: %s crashed while loading\n", library.c_str());
  gMessageLength = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof gMessage - 1);
}

}  // namespace host::sim
