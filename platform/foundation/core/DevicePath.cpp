/*
 * Translates paths between two trees by adding or removing one process-wide prefix, which a shared
 * mutex guards. Both directions first reduce an absolute path to a lexical normal form, so the
 * prefix is joined to or compared with a path free of "..", "." and doubled slashes. The folder
 * functions join strings into device paths, which need toHost() before they reach a host call.
 * createLayout() goes around the shared prefix and puts its own root in front.
 */
#include "DevicePath.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "Files.h"

namespace fdn {
namespace {

// The process-wide device root; "" stands for "/" (identity).
struct RootState {
  std::shared_mutex mutex;
  std::string root;
};

// The static is built on first use, so a call during another file's static initialisation finds it
// ready.
RootState& rootState() {
  static RootState state;
  return state;
}

// Dropping every trailing slash turns "/" into "", the identity, and lets callers append a path
// that begins with '/' without doubling it.
std::string cleanRoot(std::string_view hostFolder) {
  std::string root(hostFolder);
  if (!root.empty() && root.front() != '/') root = (std::filesystem::current_path() / root).string();
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

void setDeviceRoot(std::string_view hostFolder) {
  // Resolved before locking, so that readers do not wait on current_path().
  std::string root = cleanRoot(hostFolder);
  std::unique_lock lock(rootState().mutex);
  rootState().root = std::move(root);
}

std::string deviceRoot() {
  std::shared_lock lock(rootState().mutex);
  return rootState().root.empty() ? "/" : rootState().root;
}

std::string normalizeDevicePath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    // A ".." with nothing left to pop is dropped: "/../a" gives "/a".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out;
  for (std::string_view p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

std::string toHost(std::string_view devicePath) {
  if (devicePath.empty() || devicePath.front() != '/') return std::string(devicePath);
  std::string normal = normalizeDevicePath(devicePath);
  std::shared_lock lock(rootState().mutex);
  const std::string& root = rootState().root;
  if (root.empty()) return normal;
  // Appending "/" would leave a trailing slash on the root folder.
  return normal == "/" ? root : root + normal;
}

std::optional<std::string> toDevice(std::string_view hostPath) {
  if (hostPath.empty() || hostPath.front() != '/') return std::nullopt;
  std::string root;
  {
    std::shared_lock lock(rootState().mutex);
    root = rootState().root;
  }
  std::string normal = normalizeDevicePath(hostPath);
  if (root.empty()) return normal;
  if (normal == root) return std::string("/");
  // The character after the prefix must be a slash: with root "/tmp/dev", "/tmp/device/x" matches
  // eight characters but has 'i' next and is outside, while "/tmp/dev/x" gives "/x".
  if (normal.size() > root.size() && normal.compare(0, root.size(), root) == 0 && normal[root.size()] == '/')
    return normal.substr(root.size());
  return std::nullopt;
}

namespace device {

std::string appContainerDir() {
  return std::string("/var/mobile/Containers/Data/Application/") + kAppContainerId;
}
std::string documentsDir() { return appContainerDir() + "/Documents"; }
std::string libraryDir() { return appContainerDir() + "/Library"; }
std::string preferencesDir() { return libraryDir() + "/Preferences"; }
std::string cachesDir() { return libraryDir() + "/Caches"; }
std::string tmpDir() { return appContainerDir() + "/tmp"; }
std::string preferencesFile(std::string_view bundleId) {
  return preferencesDir() + "/" + std::string(bundleId) + ".plist";
}

std::string appBundlesDir() { return std::string("/var/containers/Bundle/Application/") + kAppBundleId; }
std::string appBundleDir(std::string_view appName) { return appBundlesDir() + "/" + std::string(appName) + ".app"; }

std::string tweaksDir() { return "/var/jb/Library/MobileSubstrate/DynamicLibraries"; }
std::string applicationSupportDir() { return "/var/jb/Library/Application Support"; }
std::string photoAlbumDir() { return "/var/mobile/Media/DCIM/100APPLE"; }
std::string systemLogFile() { return "/var/log/syslog"; }

// A slash would name a file in another folder, and a NUL would end the path early in a C call.
bool isValidBundleId(std::string_view bundleId) {
  return !bundleId.empty() && bundleId != "." && bundleId != ".." &&
         bundleId.find('/') == std::string_view::npos && bundleId.find('\0') == std::string_view::npos;
}

Status createLayout(const std::string& hostRoot) {
  std::string root = cleanRoot(hostRoot);
  // Parents such as Library come into being with their children. The first failure ends the loop
  // and leaves the folders made so far.
  const std::string folders[] = {documentsDir(),  preferencesDir(),        cachesDir(),
                                 tmpDir(),        appBundlesDir(),         tweaksDir(),
                                 applicationSupportDir(), photoAlbumDir(), "/var/log"};
  for (const std::string& folder : folders)
    if (Status st = makeDirectories(root + folder); !st) return st;
  return {};
}

}  // namespace device
}  // namespace fdn
