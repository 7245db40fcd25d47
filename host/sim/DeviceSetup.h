// The simulated device the host runs on: a device root folder holding the
// device's file system, with the host app's container and its bundle.
//
//   auto root = host::sim::defaultDeviceRoot();
//   if (auto st = host::sim::setUpDevice(*root); !st) fail(st.error().message);
//
// setUpDevice sets the process's device root, so call it once, on the main
// thread, before anything maps a device path.
#pragma once

#include <string>

#include "foundation/core/Result.h"

namespace host::sim {

// The device every program shares (fdn::defaultDeviceRoot): $SIM_DEVICE_ROOT,
// else a folder in the user's data directory.
fdn::Result<std::string> defaultDeviceRoot();

// Makes hostRoot (and its parents) if needed, starts the process as the host
// app on that device (device root, main bundle, name in logs), creates the
// device's folders and writes the app bundle's Info.plist. Files already on
// the device (preferences, documents, tweaks) are kept.
fdn::Status setUpDevice(const std::string& hostRoot);

// Device path of the app bundle's Info.plist.
std::string infoPlistPath();

}  // namespace host::sim
