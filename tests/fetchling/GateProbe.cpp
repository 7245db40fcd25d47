// A host process in miniature for the gate and bundle tests: it loads the tweaks of
// a device root through the substrate, as the host does at start, then prints which
// of Fetchling's selectors the player controller answers and the titles of the
// long-press menu.
//
//   fetchling-gate-probe DEVICE_ROOT
#include <cstdio>
#include <string>

#include "HostIdentity.h"
#include "foundation/Process.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"
#include "runtime/Class.h"
#include "screens/HostScreens.h"
#include "substrate/TweakLoader.h"
#include "uikit/UIKit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fetchling-gate-probe DEVICE_ROOT\n");
    return 2;
  }
  fdn::startProcess({argv[1], host::kBundleId, host::kAppName, host::kAppName});
  substrate::ProcessIdentity identity{
      {host::kBundleId}, host::kAppName, [](const std::string& n) { return objc_getClass(n.c_str()) != nullptr; }};
  substrate::loadTweaks(fdn::toHost(fdn::device::tweaksDir()), identity, nullptr);

  Class cls = objc_getClass("YTMainAppVideoPlayerOverlayViewController");
  int answered = 0;
  for (const char* s : {"audioURL", "setAudioURL:", "videoURL", "setVideoURL:", "downloadUnit", "setDownloadUnit:",
                        "longPressAction:", "audioDownloaderikg", "downloadTaskProgress:",
                        "downloadTaskDidFinishWithSavePath:", "video:didFinishSavingWithError:contextInfo:"})
    answered += class_respondsToSelector(cls, sel(s)) ? 1 : 0;
  unsigned properties = 0;
  std::free(class_copyPropertyList(cls, &properties));
  std::printf("methods: %d\nproperties: %u\n", answered, properties);

  host::CatalogVideo clip;
  clip.id = "clip";
  clip.title = "Clip";
  host::HostScreens screens(host::Catalog{{clip}});
  screens.show();
  if (!screens.openVideo("clip").ok()) return 1;
  uikit::layoutEverythingNow();
  NSRunLoop::main()->useManualClock();
  CGRect frame = msg<CGRect>(msg<id>(screens.watching(), "view"), "frame");
  CGPoint middle{frame.size.width / 2, frame.size.height / 2};
  double t = uikit::sim::now();
  if (!uikit::sim::touchDown(middle, t).ok() || !uikit::sim::touchUp(middle, t + 0.8).ok()) return 1;
  std::string titles;
  if (auto sheet = kindCast<UIAlertController>(uikit::sim::topPresentedController())) {
    auto actions = sheet->actions();
    for (const auto& action : *actions) titles += "[" + textOf(msg<id>(action, "title")) + "]";
  }
  std::printf("menu: %s\n", titles.empty() ? "none" : titles.c_str());
  return 0;
}
