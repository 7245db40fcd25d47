/*
 * Turns a host folder into a device in a fixed order: the folder exists first, the process is
 * started on it, and then the device's folders and the bundle's Info.plist are written under that
 * root. A failed Status ends the setup at once and leaves what earlier steps made.
 */
#include "sim/DeviceSetup.h"

#include "HostIdentity.h"
#include "foundation/Process.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Files.h"
#include "foundation/core/Plist.h"

namespace host::sim {
namespace {

fdn::Dictionary infoPlist() {
  fdn::Dictionary info;
  info.set("CFBundleIdentifier", kBundleId);
  info.set("CFBundleExecutable", kAppName);
  info.set("CFBundleName", kAppName);
  info.set("CFBundleDisplayName", kAppName);
  info.set("CFBundlePackageType", "APPL");
  info.set("CFBundleShortVersionString", "1.0");
  return info;
}

}  // namespace

fdn::Result<std::string> defaultDeviceRoot() { return fdn::defaultDeviceRoot(); }

std::string infoPlistPath() { return fdn::device::appBundleDir(kAppName) + "/Info.plist"; }

fdn::Status setUpDevice(const std::string& hostRoot) {
  if (hostRoot.empty()) return fdn::makeError("the device root is an empty path");
  if (auto st = fdn::makeDirectories(hostRoot); !st)
    return fdn::makeError("device root: " + st.error().message);
  // Must come before the toHost calls below, because they depend on the device root set here.
  fdn::startProcess({.deviceRoot = hostRoot,
                     .bundleId = kBundleId,
                     .appName = kAppName,
                     .processName = kAppName});
  // Taken back from the process, so the layout uses the root it now holds.
  const std::string root = fdn::deviceRoot();
  if (auto st = fdn::device::createLayout(root); !st) return st;
  if (auto st = fdn::makeDirectories(fdn::toHost(fdn::device::appBundleDir(kAppName))); !st)
    return st;
  return fdn::writePlistFile(fdn::toHost(infoPlistPath()), infoPlist(), fdn::PlistFormat::Xml);
}

}  // namespace host::sim
