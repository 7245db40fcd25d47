/*
 * Follows one finger from touch to lift and settles the tap by distance and time. Each handler
 * acts only in the Possible state, so a decided gesture is left alone.
 */
#include "uikit/UITapGestureRecognizer.h"

RT_DEFINE_CLASS(UITapGestureRecognizer) {}

Ref<UITapGestureRecognizer> UITapGestureRecognizer::initWithTarget(id target, SEL action) {
  return make<UITapGestureRecognizer>(target, action);
}

void UITapGestureRecognizer::began(const Touch& t) {
  if (currentState() != UIGestureRecognizerStatePossible) return;
  if (touchesDown() > 1) return enterState(UIGestureRecognizerStateFailed);
  start_ = t.windowPoint;
  startTime_ = t.time;
}

void UITapGestureRecognizer::moved(const Touch& t) {
  if (currentState() == UIGestureRecognizerStatePossible && distanceBetween(t.windowPoint, start_) > kAllowableMovement)
    enterState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::ended(const Touch& t) {
  if (currentState() != UIGestureRecognizerStatePossible || touchesDown() != 0) return;
  // Both limits are inclusive: 10 points and 0.5 s pass, 0.6 s fails. No timer runs, so a long
  // hold fails only at the lift.
  const bool near = distanceBetween(t.windowPoint, start_) <= kAllowableMovement;
  const bool soon = t.time - startTime_ <= kMaximumTapDuration;
  enterState(near && soon ? UIGestureRecognizerStateEnded : UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::cancelled(const Touch&) {
  if (currentState() == UIGestureRecognizerStatePossible) enterState(UIGestureRecognizerStateFailed);
}
