// Process set-up: what a device process knows about itself before it runs.
//
// The host process (and each tool) calls startProcess() once at start, before
// other threads run: it sets the device root (DevicePath.h), the main bundle
// (the app bundle <appName>.app and its bundle id, which names the user
// defaults file) and the process name that NSLog prints.
//
//   fdn::startProcess({.deviceRoot = "/tmp/device", .bundleId = "com.example.video",
//                      .appName = "Video", .processName = "Video"});
//
// Thread-safety: processName() may be read from any thread at any time;
// startProcess() and setProcessName() are safe too, but are meant for start-up.
#pragma once

#include <string>

namespace fdn {

struct ProcessSetup {
  std::string deviceRoot;   ///< Host folder holding the device; "" keeps the current root.
  std::string bundleId;     ///< The main bundle's identifier; "" keeps the current one.
  std::string appName;      ///< The main bundle is <appName>.app; "" keeps the current one.
  std::string processName;  ///< Shown in log lines; "" keeps the current one.
};

void startProcess(const ProcessSetup& setup);

/// The name log lines carry; the executable's file name until set.
std::string processName();
void setProcessName(std::string name);

}  // namespace fdn
