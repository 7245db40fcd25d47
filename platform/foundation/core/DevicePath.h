// The one seam between device paths and host paths, and the device's layout.
//
// Everything the platform hands out or accepts is a device path, as on a
// device ("/var/mobile/..."). The simulated device's file system lives under a
// device root folder on the host; toHost() maps a device path into it. The
// root is process-wide: the host process or a tool sets it once at start,
// before other threads run; it defaults to "/", where the mapping is the
// identity.
//
//   fdn::setDeviceRoot("/tmp/device");
//   fdn::toHost("/var/mobile/Media/DCIM");   // "/tmp/device/var/mobile/Media/DCIM"
//   fdn::toHost(fdn::device::documentsDir() + "/x.mp4");
//
// Layout of a device root (all device paths):
//
//   /var/mobile/Containers/Data/Application/<kAppContainerId>/
//       Documents/                   the app's documents (downloads, merged file)
//       Library/Preferences/         <bundle id>.plist, the app's user defaults
//       Library/Caches/
//       tmp/
//   /var/containers/Bundle/Application/<kAppBundleId>/<Name>.app/
//                                    the app bundle, its resources
//   /var/jb/Library/MobileSubstrate/DynamicLibraries/
//                                    each tweak's .so and filter .plist
//   /var/jb/Library/Application Support/
//                                    resource bundles of tweaks (X.bundle)
//   /var/mobile/Media/DCIM/100APPLE/ the photo album
//   /var/log/syslog                  the system log file
//
// The device holds one app, so its container and bundle folders have fixed
// names shaped like the UUIDs a device gives them.
//
// One root per process: reach this layer through the one shared Foundation
// library, never through a second static copy in the same process.
//
// Thread-safety: toHost(), toDevice() and deviceRoot() may run on any thread
// at any time; setDeviceRoot() is safe too, but callers that already mapped
// paths keep the old mapping.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Result.h"

namespace fdn {

/// Sets the host folder that holds the device's file system. An empty path or
/// "/" means the identity; relative paths are made absolute against the
/// current folder. Trailing slashes are dropped.
void setDeviceRoot(std::string_view hostFolder);
std::string deviceRoot();

/// The host path of a device path. The device path is first normalised
/// ("//", "." and ".." resolved; ".." never climbs above "/"), so no device
/// path reaches outside the root. A relative path is returned unchanged.
std::string toHost(std::string_view devicePath);

/// The device path of an absolute host path inside the root, or nullopt
/// for a path outside it or a relative one.
std::optional<std::string> toDevice(std::string_view hostPath);

/// The environment variable that moves the device of every program that works
/// on one (host-sim, defaults); --device-root overrides it.
inline constexpr const char* kDeviceRootVariable = "SIM_DEVICE_ROOT";

/// The device root a program works on when it is not given one, so that
/// switches written by one program reach the others: $SIM_DEVICE_ROOT, else
/// $XDG_DATA_HOME/host-sim/device, else $HOME/.local/share/host-sim/device.
/// An error when none of them is set. Never the machine's own "/".
Result<std::string> defaultDeviceRoot();
/// The same rule on given values (nullptr or "" for an unset variable).
Result<std::string> defaultDeviceRootFrom(const char* variable, const char* dataHome, const char* home);

/// Lexically normalised absolute path: "/a//b/./c/../d/" -> "/a/b/d".
std::string normalizeDevicePath(std::string_view devicePath);

namespace device {

inline constexpr const char* kAppContainerId = "8D2C5F1A-3B7E-4C90-A6D4-1E5F7B9C2A31";
inline constexpr const char* kAppBundleId = "4A7E9B2C-6D1F-4E83-B5A0-9C3D8F2E6B17";

std::string appContainerDir();   ///< /var/mobile/Containers/Data/Application/<id>
std::string documentsDir();      ///< <container>/Documents
std::string libraryDir();        ///< <container>/Library
std::string preferencesDir();    ///< <container>/Library/Preferences
std::string cachesDir();         ///< <container>/Library/Caches
std::string tmpDir();            ///< <container>/tmp
/// <container>/Library/Preferences/<bundleId>.plist
std::string preferencesFile(std::string_view bundleId);

std::string appBundlesDir();     ///< /var/containers/Bundle/Application/<id>
/// /var/containers/Bundle/Application/<id>/<appName>.app
std::string appBundleDir(std::string_view appName);

std::string tweaksDir();         ///< /var/jb/Library/MobileSubstrate/DynamicLibraries
std::string applicationSupportDir();  ///< /var/jb/Library/Application Support
std::string photoAlbumDir();     ///< /var/mobile/Media/DCIM/100APPLE
std::string systemLogFile();     ///< /var/log/syslog

/// Whether a bundle id can name a preferences file: not empty, no '/', not
/// "." or "..", no NUL.
bool isValidBundleId(std::string_view bundleId);

/// Creates every folder of the layout under hostRoot (a host folder, which
/// need not be the current device root). Existing folders are kept.
Status createLayout(const std::string& hostRoot);

}  // namespace device
}  // namespace fdn
