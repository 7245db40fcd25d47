/*
 * Plays a person's touches and alert taps against the key window. A touch first moves the main
 * loop's clock, then goes to recognisers gathered once, at touchDown, and kept in a map by finger
 * number until touchUp or touchCancel removes them. So a finger needs a touchDown before its other
 * calls. The picking functions find the topmost alert and act on a button by its title. Refusals
 * come back as an error status.
 */
#include "uikit/SimulatedUser.h"

#include <map>
#include <vector>

#include "foundation/NSString.h"
#include "foundation/RunLoop.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIWindow.h"

namespace uikit::sim {
namespace {

// What one finger on the screen touches.
struct FingerOnScreen {
  // Strong references, nearest view first: a recogniser taken off its view in mid-touch still
  // hears the rest.
  std::vector<Ref<UIGestureRecognizer>> recognizers;
};

// The device's touch screen: the fingers down on it.
std::map<int, FingerOnScreen>& fingers() {
  static std::map<int, FingerOnScreen> down;
  return down;
}

void moveClockTo(double time) {
  NSRunLoop* loop = NSRunLoop::main();
  double present = loop->now();
  // The clock is never set back; an earlier time is still passed on in the touch.
  if (time > present) loop->advanceClock(time - present);
}

std::vector<Ref<UIGestureRecognizer>> recognizersFrom(UIView* hit) {
  std::vector<Ref<UIGestureRecognizer>> found;
  // Climbs from the hit view to the root. With no hit the list is empty, and the finger still
  // counts as down.
  for (Ref<UIView> v(hit); v; v = v->superview())
    for (const Ref<UIGestureRecognizer>& r : v->recognizerList())
      if (r->isEnabled()) found.push_back(r);
  return found;
}

template <class Deliver>
fdn::Status deliver(int finger, bool lifts, Deliver&& fn) {
  auto it = fingers().find(finger);
  if (it == fingers().end())
    return fdn::makeError("finger " + std::to_string(finger) + " is not on the screen");
  // The copy and the early erase come before the calls because a handler may itself touch or lift
  // a finger and so change the map.
  std::vector<Ref<UIGestureRecognizer>> recognizers = it->second.recognizers;
  if (lifts) fingers().erase(it);
  for (const Ref<UIGestureRecognizer>& r : recognizers) fn(r.get());
  return {};
}

}  // namespace

double now() { return NSRunLoop::main()->now(); }

fdn::Status touchDown(CGPoint p, double time, int finger) {
  FDN_ASSERT_MAIN_THREAD();
  if (fingers().count(finger))
    return fdn::makeError("finger " + std::to_string(finger) + " is already on the screen");
  // The clock moves before the window is looked up, since timers that come due may change what
  // lies under the finger.
  moveClockTo(time);
  Ref<UIWindow> window = UIApplication::sharedApplication()->keyWindow();
  if (!window) return fdn::makeError("there is no key window to touch");
  Ref<UIView> hit = window->hitTest(p);
  FingerOnScreen& f = fingers()[finger];
  f.recognizers = recognizersFrom(hit);
  UIGestureRecognizer::Touch touch{finger, p, time};
  for (const Ref<UIGestureRecognizer>& r : std::vector(f.recognizers)) r->touchBegan(touch);
  return {};
}

fdn::Status touchMove(CGPoint p, double time, int finger) {
  FDN_ASSERT_MAIN_THREAD();
  moveClockTo(time);
  UIGestureRecognizer::Touch touch{finger, p, time};
  return deliver(finger, false, [&](UIGestureRecognizer* r) { r->touchMoved(touch); });
}

fdn::Status touchUp(CGPoint p, double time, int finger) {
  FDN_ASSERT_MAIN_THREAD();
  // Whatever was due before the lift runs while the finger is still down: a press at 10.0 lifted
  // at 10.8 lets a timer due at 10.5 fire first.
  moveClockTo(time);
  UIGestureRecognizer::Touch touch{finger, p, time};
  return deliver(finger, true, [&](UIGestureRecognizer* r) { r->touchEnded(touch); });
}

fdn::Status touchCancel(double time, int finger) {
  FDN_ASSERT_MAIN_THREAD();
  moveClockTo(time);
  UIGestureRecognizer::Touch touch{finger, {}, time};
  return deliver(finger, true, [&](UIGestureRecognizer* r) { r->touchCancelled(touch); });
}

Ref<UIViewController> topPresentedController() {
  Ref<UIWindow> window = UIApplication::sharedApplication()->keyWindow();
  return window ? window->topPresentation() : nullptr;
}

Ref<UIAlertView> topAlertView() {
  Ref<UIWindow> window = UIApplication::sharedApplication()->keyWindow();
  if (!window) return nullptr;
  // Later subviews lie on top, so the search runs from the back; it looks at the window's direct
  // subviews only.
  const auto& views = window->subviewList();
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if (auto* alert = kindCast<UIAlertView>(it->get())) return Ref<UIAlertView>(alert);
  return nullptr;
}

fdn::Status pickAlertAction(const std::string& title) {
  FDN_ASSERT_MAIN_THREAD();
  Ref<UIAlertController> alert = kindCast<UIAlertController>(topPresentedController());
  if (!alert) return fdn::makeError("no alert or action sheet is shown");
  Ref<UIAlertAction> action = alert->actionTitled(title);
  if (!action) {
    std::string titles;
    for (const auto& a : alert->actionList())
      titles += (titles.empty() ? "\"" : ", \"") + textOf(a->title()) + "\"";
    return fdn::makeError("the sheet has no entry \"" + title + "\" (it has " +
                          (titles.empty() ? std::string("none") : titles) + ")");
  }
  alert->pickAction(action);
  return {};
}

fdn::Status tapAlertViewButton(const std::string& title) {
  FDN_ASSERT_MAIN_THREAD();
  Ref<UIAlertView> alert = topAlertView();
  if (!alert) return fdn::makeError("no alert view is shown");
  // With two or more buttons an empty title is looked up like any other, and a negative index
  // means no match.
  long index = title.empty() && alert->numberOfButtons() == 1 ? 0 : alert->buttonIndexTitled(title);
  if (index < 0) return fdn::makeError("the alert has no button \"" + title + "\"");
  alert->tapButton(index);
  return {};
}

}  // namespace uikit::sim
