#include "DownloadSettings.h"

#include <mutex>

namespace qd {

namespace {

std::mutex& settingsLock() {
  static std::mutex lock;
  return lock;
}

DownloadSettings& stored() {
  static DownloadSettings settings;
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

}  // namespace qd
