/*
 * Moves the app between the home screen and one watch screen at a time, and describes the views as
 * text. Opening a video looks up its id, dismisses what home_ presents, presents a new controller
 * and remembers it in watching_; going back undoes this. Row taps and the back button come in
 * through handlers that capture this object's address, so it must not move or die while they can
 * still run.
 */
#include "screens/HostScreens.h"

#include <cstdio>

#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/RunLoop.h"
#include "uikit/LayoutPass.h"
#include "uikit/Screen.h"
#include "uikit/UIApplication.h"

namespace host {
namespace {

// %g drops trailing zeros and keeps six significant digits: 44.0 gives "44" and 219.375 gives
// "219.375".
std::string number(CGFloat v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Writes a view's line before those of its subviews, indented by two spaces per level, so a view
// at depth 2 starts after four. The subviews are walked in a copy of the list that holds
// references, so a change to the list during the walk cannot upset it.
void describeTree(UIView* view, int depth, std::string& out) {
  const CGRect f = view->frame();
  out += std::string(2 * depth, ' ') + object_getClassName(view) + " (" + number(f.origin.x) +
         ", " + number(f.origin.y) + ", " + number(f.size.width) + " x " +
         number(f.size.height) + ")";
  if (view->isHidden()) out += " hidden";
  if (respondsToSelector(view, sel("screenText"))) {
    const std::string text = textOf(msg<NSString*>(view, "screenText"));
    if (!text.empty()) out += " \"" + text + "\"";
  }
  out += "\n";
  for (const Ref<UIView>& child : std::vector<Ref<UIView>>(view->subviewList()))
    describeTree(child, depth + 1, out);
}

}  // namespace

// home_ receives its own copy of the catalog and the address of posters_, so both members must be
// declared, and thus constructed, before it.
HostScreens::HostScreens(Catalog catalog)
    : catalog_(std::move(catalog)), window_(make<UIWindow>()),
      home_(make<HostHomeViewController>(catalog_, &posters_)) {
  // The screens' controllers are the app's for its whole life: the handlers
  // may hold the screens themselves.
  home_->setOpenHandler([this](const std::string& id) {
    if (auto st = openVideo(id); !st) NSLog("host | %s", st.error().message.c_str());
  });
}

void HostScreens::show() {
  FDN_ASSERT_MAIN_THREAD();
  window_->setRootViewController(home_);
  window_->makeKeyAndVisible();
  uikit::runLayoutPass();
}

// watching_ alone is not proof that the screen is on show, as home_ may have dismissed it by
// another way than goBack; hence the comparison with what home_ presents now.
YTMainAppVideoPlayerOverlayViewController* HostScreens::watching() const {
  return watching_ && home_->presentedViewController().get() == watching_.get() ? watching_.get()
                                                                          : nullptr;
}

std::string HostScreens::screenText() const { return renderScreen(); }

std::string HostScreens::layoutText() const {
  uikit::layoutEverythingNow();
  std::string out;
  for (const Ref<UIWindow>& w : UIApplication::sharedApplication()->windowList())
    describeTree(w, 0, out);
  return out;
}

fdn::Status HostScreens::openVideo(std::string_view id) {
  FDN_ASSERT_MAIN_THREAD();
  const CatalogVideo* video = catalog_.find(id);
  if (!video) {
    std::string known;
    for (const auto& v : catalog_.videos) known += (known.empty() ? "" : ", ") + v.id;
    return fdn::makeError("no video \"" + std::string(id) + "\" in the catalog (" +
                          (known.empty() ? "it is empty" : "it has " + known) + ")");
  }
  // A controller presents one other at a time, so the old screen has to go before the new one is
  // presented.
  if (home_->presentedViewController()) home_->dismissViewControllerAnimated(false, nullptr);
  auto watch = make<YTMainAppVideoPlayerOverlayViewController>(*video, &posters_);
  watch->setBackHandler([this] { (void)goBack(); });
  // Asking for the view loads it, so the overlay exists before the presentation begins.
  watch->view();
  home_->presentViewController(watch, true, nullptr);
  // presentViewController reports no failure itself, so the outcome is read back from home_. On an
  // error watching_ keeps its former value, which watching() then does not report.
  if (home_->presentedViewController().get() != watch.get())
    return fdn::makeError("the watch screen of \"" + std::string(id) + "\" could not be shown");
  watching_ = watch;
  uikit::runLayoutPass();
  return {};
}

fdn::Status HostScreens::goBack() {
  FDN_ASSERT_MAIN_THREAD();
  if (!home_->presentedViewController()) return fdn::makeError("the home screen is on show: there is nothing to go back from");
  home_->dismissViewControllerAnimated(false, nullptr);
  watching_ = nullptr;
  uikit::runLayoutPass();
  return {};
}

}  // namespace host
