/*
 * Describes the host to the tweak loader, points it at the device's tweaks folder and counts the
 * reports marked as loaded.
 */
#include <algorithm>

#include "HostIdentity.h"
#include "foundation/core/DevicePath.h"
#include "runtime/Class.h"
#include "sim/TweakInstall.h"
#include "substrate/TweakLoader.h"

namespace host::sim {

int loadInstalledTweaks(const std::function<void(const std::string&)>& log,
                        const std::function<void(const std::string&)>& beforeLoad) {
  // Classes are looked up by name in the runtime when the loader asks, so no list of them is kept
  // here.
  substrate::ProcessIdentity self{
      {kBundleId},
      kAppName,
      [](const std::string& name) { return objc_getClass(name.c_str()) != nullptr; }};
  auto reports = substrate::loadTweaks(fdn::toHost(fdn::device::tweaksDir()), self, log, beforeLoad);
  return static_cast<int>(std::count_if(reports.begin(), reports.end(),
                                        [](const auto& r) { return r.loaded; }));
}

}  // namespace host::sim
