// UILongPressGestureRecognizer: a finger held still on a view.
//
// With the platform's defaults the press is recognised (Began, once) when one
// finger has stayed down for 0.5 s without moving more than 10 points from where
// it touched; every later move reports Changed, lifting the finger Ended. A
// finger lifted early, or moved too far before the press is recognised, fails the
// gesture, and nothing is reported. The wait is a timer on the main run loop, so
// a test that drives the run loop's manual clock decides when it fires.
//
//   view->addGestureRecognizer(
//       UILongPressGestureRecognizer::initWithTarget(controller, sel("longPressAction:")));
#pragma once

#include "foundation/NSTimer.h"
#include "uikit/UIGestureRecognizer.h"

class UILongPressGestureRecognizer : public UIGestureRecognizer {
  RT_DECLARE_CLASS(UILongPressGestureRecognizer, UIGestureRecognizer)
 public:
  UILongPressGestureRecognizer() = default;
  UILongPressGestureRecognizer(id target, SEL action) : UIGestureRecognizer(target, action) {}
  ~UILongPressGestureRecognizer() override;
  static Ref<UILongPressGestureRecognizer> initWithTarget(id target, SEL action);

  double minimumPressDuration() { return msg<double>(this, "minimumPressDuration"); }
  void setMinimumPressDuration(double s) { msg<void>(this, "setMinimumPressDuration:", s); }
  CGFloat allowableMovement() { return msg<CGFloat>(this, "allowableMovement"); }
  void setAllowableMovement(CGFloat points) { msg<void>(this, "setAllowableMovement:", points); }
  unsigned long numberOfTouchesRequired() {
    return msg<unsigned long>(this, "numberOfTouchesRequired");
  }
  void setNumberOfTouchesRequired(unsigned long n) {
    msg<void>(this, "setNumberOfTouchesRequired:", n);
  }

 protected:
  void began(const Touch& t) override;
  void moved(const Touch& t) override;
  void ended(const Touch& t) override;
  void cancelled(const Touch& t) override;
  void reset() override;

 private:
  double minimumPressDurationImpl() const { return minimumPressDuration_; }
  void setMinimumPressDurationImpl(double s) { minimumPressDuration_ = s; }
  CGFloat allowableMovementImpl() const { return allowableMovement_; }
  void setAllowableMovementImpl(CGFloat p) { allowableMovement_ = p; }
  unsigned long numberOfTouchesRequiredImpl() const { return touchesRequired_; }
  void setNumberOfTouchesRequiredImpl(unsigned long n) { touchesRequired_ = n; }
  void pressHeldLongEnough();
  void fail();
  void stopTimer();

  double minimumPressDuration_ = 0.5;
  CGFloat allowableMovement_ = 10;
  unsigned long touchesRequired_ = 1;
  CGPoint start_{};
  Ref<NSTimer> timer_;
};
