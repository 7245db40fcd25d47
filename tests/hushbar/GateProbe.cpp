// A host process in miniature for the gate tests: it loads the tweaks of a device
// root through the substrate, as the host does at start, shows the home screen and
// prints the tabs its tab bar shows, then the screen as text.
//
//   hushbar-gate-probe DEVICE_ROOT
#include <cstdio>
#include <string>

#include "HostIdentity.h"
#include "foundation/Process.h"
#include "foundation/core/DevicePath.h"
#include "runtime/Class.h"
#include "screens/HostScreens.h"
#include "substrate/TweakLoader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hushbar-gate-probe DEVICE_ROOT\n");
    return 2;
  }
  fdn::startProcess({argv[1], host::kBundleId, host::kAppName, host::kAppName});
  substrate::ProcessIdentity identity{
      {host::kBundleId}, host::kAppName, [](const std::string& n) { return objc_getClass(n.c_str()) != nullptr; }};
  substrate::loadTweaks(fdn::toHost(fdn::device::tweaksDir()), identity, nullptr);

  host::HostScreens screens(host::Catalog{});
  screens.show();
  std::string tabs;
  for (const auto& tab : screens.home()->tabBar()->itemViews())
    if (!msg<bool>(tab, "isHidden")) tabs += (tabs.empty() ? "" : " ") + tab->identifier();
  std::printf("tabs: %s\n%s\n", tabs.c_str(), screens.screenText().c_str());
  return 0;
}
