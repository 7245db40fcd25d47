/*
 * Recognises a press held in place for a set time. When the required number of fingers is down,
 * began() notes the point and starts a timer; if nothing fails the press first, the timer enters
 * Began, and later moves and lifts report Changed and Ended. Before that, a finger too many, one
 * that strays or one that lifts ends the attempt through fail(), which also stops the timer.
 */
#include "uikit/UILongPressGestureRecognizer.h"

#include "foundation/NSTimer.h"

RT_DEFINE_CLASS(UILongPressGestureRecognizer) {
  b.method<&UILongPressGestureRecognizer::minimumPressDurationImpl>("minimumPressDuration");
  b.method<&UILongPressGestureRecognizer::setMinimumPressDurationImpl>("setMinimumPressDuration:");
  b.method<&UILongPressGestureRecognizer::allowableMovementImpl>("allowableMovement");
  b.method<&UILongPressGestureRecognizer::setAllowableMovementImpl>("setAllowableMovement:");
  b.method<&UILongPressGestureRecognizer::numberOfTouchesRequiredImpl>("numberOfTouchesRequired");
  b.method<&UILongPressGestureRecognizer::setNumberOfTouchesRequiredImpl>(
      "setNumberOfTouchesRequired:");
}

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() { stopTimer(); }

Ref<UILongPressGestureRecognizer> UILongPressGestureRecognizer::initWithTarget(id target,
                                                                               SEL action) {
  return make<UILongPressGestureRecognizer>(target, action);
}

void UILongPressGestureRecognizer::began(const Touch& t) {
  long s = currentState();
  if (s != UIGestureRecognizerStatePossible) return;  // extra fingers of a recognised press
  // With one finger required, a second one landing before the time is up fails the press.
  if (touchesDown() > touchesRequired_) return fail();
  if (touchesDown() < touchesRequired_) return;
  start_ = t.windowPoint;
  // A timer can be left from an earlier press, as turning the recogniser off while it is still in
  // Possible does not call reset().
  stopTimer();
  // Captured weakly so that the waiting block does not keep the recogniser alive; the destructor
  // can then run and stop the timer.
  Weak<UILongPressGestureRecognizer> weakSelf(this);
  timer_ = NSTimer::scheduledTimerWithTimeInterval(
      minimumPressDuration_, false, block([weakSelf](NSTimer*) {
        if (auto self = weakSelf.lock()) self->pressHeldLongEnough();
      }).get());
}

void UILongPressGestureRecognizer::pressHeldLongEnough() {
  timer_ = nullptr;
  // Checked again because the fingers may have been cleared since the timer started, as happens
  // when the recogniser is turned off.
  if (currentState() == UIGestureRecognizerStatePossible && touchesDown() == touchesRequired_)
    enterState(UIGestureRecognizerStateBegan);
}

void UILongPressGestureRecognizer::moved(const Touch& t) {
  long s = currentState();
  if (s == UIGestureRecognizerStatePossible) {
    // Movement counts only until the press is recognised; after that the finger may go any
    // distance.
    if (distanceBetween(t.windowPoint, start_) > allowableMovement_) fail();
  } else if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged) {
    enterState(UIGestureRecognizerStateChanged);
  }
}

void UILongPressGestureRecognizer::ended(const Touch&) {
  long s = currentState();
  if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged) {
    // A recognised press of two fingers goes on when one lifts and ends with the last.
    if (touchesDown() == 0) enterState(UIGestureRecognizerStateEnded);
  } else if (s == UIGestureRecognizerStatePossible) {
    fail();
  }
}

// One cancelled finger is enough to cancel a recognised press, even with others still down.
void UILongPressGestureRecognizer::cancelled(const Touch&) {
  long s = currentState();
  if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged)
    enterState(UIGestureRecognizerStateCancelled);
  else if (s == UIGestureRecognizerStatePossible)
    fail();
}

void UILongPressGestureRecognizer::reset() { stopTimer(); }

// The state stays Failed while other fingers are down, so further touches are ignored until the
// last one lifts and the base class resets.
void UILongPressGestureRecognizer::fail() {
  stopTimer();
  enterState(UIGestureRecognizerStateFailed);
}

void UILongPressGestureRecognizer::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_ = nullptr;
}
