/*
 * Keeps one settings value for the process behind a mutex, seeds it from the environment on first
 * use, and computes retry waits from a caller's copy.
 */
#include "DownloadSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace qd {

namespace {

std::mutex& settingsLock() {
  static std::mutex lock;
  return lock;
}

// A positive number of seconds from the environment, else the default.
double secondsFrom(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (!text) return fallback;
  char* end = nullptr;
  double v = std::strtod(text, &end);
  // The whole text must be a number above zero: "0.2" is taken, while "0.2s", "", "0" and "-1"
  // give the default.
  return end != text && *end == '\0' && v > 0 ? v : fallback;
}

DownloadSettings& stored() {
  static DownloadSettings settings = [] {
    DownloadSettings s;
    s.requestTimeout = secondsFrom("FETCHLING_REQUEST_TIMEOUT", s.requestTimeout);
    s.firstRetryPause = secondsFrom("FETCHLING_RETRY_PAUSE", s.firstRetryPause);
    return s;
  }();
  return settings;
}

}  // namespace

DownloadSettings downloadSettings() {
  std::lock_guard hold(settingsLock());
  return stored();
}

void setDownloadSettings(const DownloadSettings& settings) {
  std::lock_guard hold(settingsLock());
  stored() = settings;
}

double retryPause(const DownloadSettings& settings, int failures, double serverPause) {
  // With a first pause of 0.5, failures 1 to 4 give 0.5, 1, 2 and 4 seconds; failure 8 gives 64,
  // which the default cap cuts to 60.
  double doubled = settings.firstRetryPause * std::ldexp(1.0, std::max(failures, 1) - 1);
  return std::min(std::max(doubled, serverPause), settings.longestPause);
}

}  // namespace qd
