/*
 * Compares a fixed table of tweaks and their switches with the installed file names, and reads the
 * switches of those found from the standard user defaults. Lines come in table order, not in the
 * order of the names passed in. A tweak or switch missing from the table is not reported, so a new
 * one needs an entry here.
 */
#include "sim/SwitchReport.h"

#include <algorithm>

#include "HostIdentity.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"

namespace host::sim {
namespace {

struct TweakSwitches {
  const char* library;
  std::vector<const char*> keys;
};

// The switches each of the project's tweaks reads from the host's defaults.
const TweakSwitches kSwitches[] = {
    {"Fetchling.so", {"Enabledvtr", "kEnableLocalDownload"}},
    {"Hushbar.so", {"Enabledvtr", "kEnableFocusMode"}},
};

}  // namespace

std::vector<std::string> switchesOff(const std::vector<std::string>& installedFiles) {
  std::vector<std::string> lines;
  auto defaults = NSUserDefaults::standardUserDefaults();
  for (const TweakSwitches& t : kSwitches) {
    // The whole file name must match, ".so" included.
    if (std::find(installedFiles.begin(), installedFiles.end(), t.library) == installedFiles.end()) continue;
    std::string off;
    for (const char* key : t.keys)
      if (!defaults->boolForKey(ns(key))) off += (off.empty() ? "" : " ") + std::string(key);
    if (off.empty()) continue;
    lines.push_back("host-sim: " + std::string(t.library) + " is installed but off; switches off: " + off +
                    " (turn one on with: defaults write " + kBundleId + " KEY -bool YES)");
  }
  return lines;
}

}  // namespace host::sim
