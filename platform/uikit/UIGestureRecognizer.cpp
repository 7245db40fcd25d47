/*
 * Tracks the fingers on a view and turns their phases into state changes that are reported to
 * targets. Each touch method updates the finger list and last point, then calls the hook for that
 * phase; a subclass's hook moves the gesture on through enterState, which sends the actions. When
 * a finger lifts or is cancelled, resetIfIdle runs after the hook, so the hook still sees the
 * state the gesture had.
 */
#include "uikit/UIGestureRecognizer.h"

#include <algorithm>
#include <cstring>

#include "foundation/RunLoop.h"
#include "uikit/UIView.h"

RT_DEFINE_CLASS(UIGestureRecognizer) {
  b.method<&UIGestureRecognizer::stateImpl>("state");
  b.method<&UIGestureRecognizer::viewImpl>("view");
  b.method<&UIGestureRecognizer::isEnabledImpl>("isEnabled");
  b.method<&UIGestureRecognizer::setEnabledImpl>("setEnabled:");
  b.method<&UIGestureRecognizer::addTargetImpl>("addTarget:action:");
  b.method<&UIGestureRecognizer::removeTargetImpl>("removeTarget:action:");
  b.method<&UIGestureRecognizer::locationInViewImpl>("locationInView:");
  b.method<&UIGestureRecognizer::numberOfTouchesImpl>("numberOfTouches");
}

UIGestureRecognizer::UIGestureRecognizer(id target, SEL action) { addTargetImpl(target, action); }

Ref<UIGestureRecognizer> UIGestureRecognizer::initWithTarget(id target, SEL action) {
  return make<UIGestureRecognizer>(target, action);
}

void UIGestureRecognizer::attachToView(UIView* view) { view_ = view; }

// A pair already in the list is not added twice, so one state change sends an action to a target
// once.
void UIGestureRecognizer::addTargetImpl(id target, SEL action) {
  if (!target || !action) return;
  for (const TargetAction& ta : targets_)
    if (ta.action == action && ta.target.lock().get() == target) return;
  targets_.push_back({Weak<NSObject>(target), action});
}

// Nil acts as a wildcard: a nil action removes every entry of that target, and nil for both
// empties the list.
void UIGestureRecognizer::removeTargetImpl(id target, SEL action) {
  std::erase_if(targets_, [&](const TargetAction& ta) {
    Ref<NSObject> t = ta.target.lock();
    return (!target || t.get() == target) && (!action || ta.action == action);
  });
}

void UIGestureRecognizer::setEnabledImpl(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (on) return;
  // Turning a recogniser off in the middle of its gesture cancels the gesture.
  if (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged)
    enterState(UIGestureRecognizerStateCancelled);
  // Emptying the list lets resetIfIdle return to Possible at once. Later phases of these fingers
  // are ignored, even after the recogniser is turned on again, because they are no longer listed.
  fingers_.clear();
  resetIfIdle();
}

CGPoint UIGestureRecognizer::locationInViewImpl(id view) {
  auto* v = kindCast<UIView>(view);
  if (!v) return lastPoint_;
  // A last touch at (120, 300) in a view whose origin is (100, 250) gives (20, 50).
  CGPoint origin = v->originInWindow();
  return CGPoint{lastPoint_.x - origin.x, lastPoint_.y - origin.y};
}

void UIGestureRecognizer::touchBegan(const Touch& t) {
  if (!enabled_) return;
  // The hook may send actions that drop the last other reference to this recogniser; this one
  // keeps it alive until the method returns.
  Ref<UIGestureRecognizer> keep(this);
  fingers_.push_back(t.finger);
  lastPoint_ = t.windowPoint;
  began(t);
}

void UIGestureRecognizer::touchMoved(const Touch& t) {
  if (!enabled_ || std::find(fingers_.begin(), fingers_.end(), t.finger) == fingers_.end()) return;
  Ref<UIGestureRecognizer> keep(this);
  lastPoint_ = t.windowPoint;
  moved(t);
}

void UIGestureRecognizer::touchEnded(const Touch& t) {
  auto it = std::find(fingers_.begin(), fingers_.end(), t.finger);
  if (!enabled_ || it == fingers_.end()) return;
  Ref<UIGestureRecognizer> keep(this);
  // Removed before the hook runs, so touchesDown() there counts only the fingers that remain: 1
  // when one of two lifts.
  fingers_.erase(it);
  lastPoint_ = t.windowPoint;
  ended(t);
  resetIfIdle();
}

void UIGestureRecognizer::touchCancelled(const Touch& t) {
  auto it = std::find(fingers_.begin(), fingers_.end(), t.finger);
  if (!enabled_ || it == fingers_.end()) return;
  Ref<UIGestureRecognizer> keep(this);
  fingers_.erase(it);
  cancelled(t);
  resetIfIdle();
}

// Entering Changed again while already in Changed sends the actions again, which is how each move
// gets reported. Failed is entered silently.
void UIGestureRecognizer::enterState(long state) {
  state_ = state;
  if (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateChanged ||
      state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled)
    sendActions();
}

// A finished gesture (ended, cancelled or failed) starts afresh once no finger
// is down any more.
void UIGestureRecognizer::resetIfIdle() {
  if (!fingers_.empty()) return;
  if (state_ == UIGestureRecognizerStateEnded || state_ == UIGestureRecognizerStateCancelled ||
      state_ == UIGestureRecognizerStateFailed) {
    // Set before reset(), so an override already finds the recogniser in Possible.
    state_ = UIGestureRecognizerStatePossible;
    reset();
  }
}

void UIGestureRecognizer::sendActions() {
  FDN_ASSERT_MAIN_THREAD();
  // A target may remove itself (or the recogniser) from its action.
  std::vector<TargetAction> targets = targets_;
  for (const TargetAction& ta : targets) {
    // The strong reference keeps the target alive while its action runs; a target that is already
    // gone is skipped.
    Ref<NSObject> target = ta.target.lock();
    if (!target) continue;
    // "v@:" encodes a method that returns void and takes only the implicit self and selector, so
    // it is sent without an argument. Any other encoding, or none found, gets the recogniser as
    // its argument.
    const char* types =
        method_getTypeEncoding(class_getInstanceMethod(object_getClass(target), ta.action));
    if (types && std::strcmp(types, "v@:") == 0) msg<void>(target, ta.action);
    else msg<void>(target, ta.action, static_cast<id>(this));
  }
}
