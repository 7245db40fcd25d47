// A host process that lacks two of the three classes focus mode hooks: it has
// the navigation bar's buttons but no tab bar and no tab. It loads the tweaks
// of a device root through the substrate, as the host does at start, lays the
// buttons out and prints whether their cast button is hidden.
//
//   hushbar-partial-host-probe DEVICE_ROOT
#include <cstdio>

#include "HostIdentity.h"
#include "foundation/Process.h"
#include "foundation/core/DevicePath.h"
#include "runtime/Class.h"
#include "runtime/ClassDef.h"
#include "substrate/TweakLoader.h"
#include "uikit/UIButton.h"

// The host's class of that name, as small as focus mode needs it.
class YTRightNavigationButtons : public UIView {
  RT_DECLARE_CLASS(YTRightNavigationButtons, UIView)
 public:
  using UIView::UIView;
  Ref<UIButton> cast;

 private:
  Ref<UIButton> MDXButtonImpl() const { return cast; }
  void layoutSubviewsImpl() {}
};

RT_DEFINE_CLASS(YTRightNavigationButtons) {
  b.method<&YTRightNavigationButtons::MDXButtonImpl>("MDXButton");
  b.method<&YTRightNavigationButtons::layoutSubviewsImpl>("layoutSubviews");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hushbar-partial-host-probe DEVICE_ROOT\n");
    return 2;
  }
  fdn::startProcess({argv[1], host::kBundleId, host::kAppName, host::kAppName});
  substrate::ProcessIdentity identity{
      {host::kBundleId}, host::kAppName, [](const std::string& n) { return objc_getClass(n.c_str()) != nullptr; }};
  substrate::loadTweaks(fdn::toHost(fdn::device::tweaksDir()), identity, nullptr);

  auto buttons = make<YTRightNavigationButtons>(CGRectMake(0, 0, 88, 44));
  buttons->cast = make<UIButton>();
  msg<void>(buttons, "layoutSubviews");
  std::printf("tab bar class: %s\ncast button hidden: %s\n", objc_getClass("YTPivotBarView") ? "yes" : "no",
              buttons->cast->isHidden() ? "yes" : "no");
  return 0;
}
