// UIGestureRecognizer: turns the touches on a view into a gesture and reports it
// to its targets by sending each target its action.
//
// A recogniser is owned by the view it is added to; it holds its view and its
// targets weakly. An action may take the recogniser as its one argument
// ("longPressAction:") or nothing. States follow the platform: a continuous
// gesture goes Possible -> Began -> Changed... -> Ended (or Cancelled); one that
// is not recognised goes to Failed; after the last finger lifts it returns to
// Possible. Actions are sent on entering Began, Changed, Ended and Cancelled.
//
// Touches come from the simulated user (SimulatedUser.h), which delivers each
// finger's phases to the recognisers of the touched view and its ancestors.
// Main thread only.
#pragma once

#include <vector>

#include "runtime/ClassDef.h"
#include "uikit/Geometry.h"
#include "uikit/UIView.h"

inline constexpr long UIGestureRecognizerStatePossible = 0;
inline constexpr long UIGestureRecognizerStateBegan = 1;
inline constexpr long UIGestureRecognizerStateChanged = 2;
inline constexpr long UIGestureRecognizerStateEnded = 3;
inline constexpr long UIGestureRecognizerStateCancelled = 4;
inline constexpr long UIGestureRecognizerStateFailed = 5;
inline constexpr long UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded;

class UIGestureRecognizer : public NSObject {
  RT_DECLARE_CLASS(UIGestureRecognizer, NSObject)
 public:
  UIGestureRecognizer() = default;
  UIGestureRecognizer(id target, SEL action);
  static Ref<UIGestureRecognizer> initWithTarget(id target, SEL action);

  long state() { return msg<long>(this, "state"); }
  Ref<UIView> view() { return msg<UIView*>(this, "view"); }
  bool isEnabled() { return msg<bool>(this, "isEnabled"); }
  void setEnabled(bool on) { msg<void>(this, "setEnabled:", on); }
  void addTarget(id target, SEL action) { msg<void>(this, "addTarget:action:", target, action); }
  void removeTarget(id target, SEL action) {
    msg<void>(this, "removeTarget:action:", target, action);
  }
  // Where the gesture is (the last touch), in the coordinates of `view` (nil: the window).
  CGPoint locationInView(UIView* view) { return msg<CGPoint>(this, "locationInView:", view); }
  unsigned long numberOfTouches() { return msg<unsigned long>(this, "numberOfTouches"); }

  // One finger's phase, in window coordinates, at a time of the main run loop's clock.
  struct Touch {
    int finger = 0;
    CGPoint windowPoint;
    double time = 0;
  };
  void touchBegan(const Touch& t);
  void touchMoved(const Touch& t);
  void touchEnded(const Touch& t);
  void touchCancelled(const Touch& t);

  // Set by the view that the recogniser is added to (nil when removed).
  void attachToView(UIView* view);

 protected:
  // What a kind of gesture does with each phase; `touches` counts the fingers
  // down after the phase.
  virtual void began(const Touch& t) {}
  virtual void moved(const Touch& t) {}
  virtual void ended(const Touch& t) {}
  virtual void cancelled(const Touch& t) {}
  // Called when the recogniser returns to Possible.
  virtual void reset() {}

  // Enters a state and reports it to the targets.
  void enterState(long state);
  long currentState() const { return state_; }
  unsigned long touchesDown() const { return fingers_.size(); }

 private:
  struct TargetAction {
    Weak<NSObject> target;
    SEL action;
  };
  long stateImpl() const { return state_; }
  Ref<UIView> viewImpl() const { return view_.lock(); }
  bool isEnabledImpl() const { return enabled_; }
  void setEnabledImpl(bool on);
  void addTargetImpl(id target, SEL action);
  void removeTargetImpl(id target, SEL action);
  CGPoint locationInViewImpl(id view);
  unsigned long numberOfTouchesImpl() const { return fingers_.size(); }
  void sendActions();
  void resetIfIdle();

  long state_ = UIGestureRecognizerStatePossible;
  bool enabled_ = true;
  Weak<UIView> view_;
  std::vector<TargetAction> targets_;
  std::vector<int> fingers_;
  CGPoint lastPoint_{};
};
