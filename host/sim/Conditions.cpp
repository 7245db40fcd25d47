/*
 * Answers questions about the current screen and device by looking afresh at each call. The view
 * searches walk down from windows, while alerts and sheets come from the simulated user's view of
 * what is presented. conditionHolds maps each wait condition onto these queries and does no
 * waiting itself, so a caller has to ask again until it is true.
 */
#include "sim/Conditions.h"

#include "foundation/NSString.h"
#include "hud/HUDView.h"
#include "sim/Album.h"
#include "uikit/SimulatedUser.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIWindow.h"

namespace host::sim {
namespace {

// Whether a view below `view`, itself included, is on show and passes `test`.
template <class Test>
bool anyShown(UIView* view, const Test& test) {
  // A hidden view hides everything below it, so its whole branch is skipped even when a child is
  // not itself marked hidden.
  if (view->isHidden()) return false;
  if (test(view)) return true;
  for (const Ref<UIView>& child : view->subviewList())
    if (anyShown(child.get(), test)) return true;
  return false;
}

}  // namespace

Ref<UIAlertController> presentedAlertController() {
  return kindCast<UIAlertController>(uikit::sim::topPresentedController());
}

bool progressOverlayVisible() {
  Class overlay = HUDView::runtimeClass();
  for (const Ref<UIWindow>& window : UIApplication::sharedApplication()->windowList())
    if (anyShown(window.get(), [&](UIView* v) { return isKindOfClass(v, overlay); })) return true;
  return false;
}

namespace {

bool showsProgress(HUDView* hud) {
  const long mode = hud->indicatorMode();
  // A progress object counts whatever the mode is; without one, only the three modes that draw a
  // fraction do.
  return hud->progressObject() || mode == HUDIndicatorPie || mode == HUDIndicatorBar || mode == HUDIndicatorRing;
}

// Searches depth first, with the last subview first because it is drawn on top, and a view's
// children before the view itself. A result of 0 or more ends the search, so an overlay at 0 still
// counts; -1 lets the next sibling be tried.
double overlayProgressIn(UIView* view) {
  if (!view || view->isHidden()) return -1;
  const auto& children = view->subviewList();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (double p = overlayProgressIn(*it); p >= 0) return p;
  // An overlay that shows no fraction (a spinner alone, a text, a check mark
  // after the save) has no progress to tell, whatever its value says.
  if (auto* hud = kindCast<HUDView>(view); hud && showsProgress(hud)) return hud->progress();
  return -1;
}

}  // namespace

double shownOverlayProgress() {
  Ref<UIWindow> window = UIApplication::sharedApplication()->keyWindow();
  // With no key window the null check in overlayProgressIn gives -1, the same answer as for no
  // overlay.
  return overlayProgressIn(window);
}

bool appIsIdle() { return UIApplication::sharedApplication()->backgroundTaskNames().empty(); }

std::string alertText() {
  auto join = [](NSString* title, NSString* message) {
    std::string t = textOf(title), m = textOf(message);
    // The colon appears only when both parts have text: "Error" with an empty message gives
    // "Error", and two empty parts give "".
    return t.empty() ? m : m.empty() ? t : t + ": " + m;
  };
  // An alert view takes precedence over a presented controller, so its text is the one told when
  // both are up.
  if (Ref<UIAlertView> view = uikit::sim::topAlertView()) return join(view->title().get(), view->message().get());
  Ref<UIAlertController> alert = presentedAlertController();
  // Action sheets use the same controller class; without the style check a sheet's title would be
  // reported as an alert.
  if (alert && alert->preferredStyle() == UIAlertControllerStyleAlert)
    return join(alert->title().get(), alert->message().get());
  return "";
}

bool conditionHolds(WaitCondition condition, size_t albumAtStart) {
  switch (condition) {
    case WaitCondition::HudHidden:
      return !progressOverlayVisible();
    case WaitCondition::Alert: {
      Ref<UIAlertController> alert = presentedAlertController();
      return uikit::sim::topAlertView() ||
             (alert && alert->preferredStyle() == UIAlertControllerStyleAlert);
    }
    case WaitCondition::Sheet: {
      Ref<UIAlertController> alert = presentedAlertController();
      return alert && alert->preferredStyle() == UIAlertControllerStyleActionSheet;
    }
    case WaitCondition::Album:
      // Compares counts, not names: with 2 files at the start it holds once 3 are listed. Files
      // still being copied are hidden and left out of albumItems, so they do not end the wait
      // early.
      return albumItems().size() > albumAtStart;
    case WaitCondition::Progress:  // how far is the step's to say (Steps.cpp)
      return progressOverlayVisible();
    case WaitCondition::Idle:
      return appIsIdle();
  }
  // Reached only by a value outside the cases above, which then never holds.
  return false;
}

}  // namespace host::sim
