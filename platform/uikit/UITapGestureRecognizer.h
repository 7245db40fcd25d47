// UITapGestureRecognizer: a finger that touches a view and lifts again soon,
// near where it touched: a tap.
//
// A discrete gesture: recognised (Ended, once) when one finger lifts within
// 10 points of where it touched and within kMaximumTapDuration of touching;
// a finger held longer (a long press), moved farther or joined by another
// fails it, and nothing is reported.
//
//   row->addGestureRecognizer(UITapGestureRecognizer::initWithTarget(controller, sel("rowTapped:")));
#pragma once

#include "uikit/UIGestureRecognizer.h"

class UITapGestureRecognizer : public UIGestureRecognizer {
  RT_DECLARE_CLASS(UITapGestureRecognizer, UIGestureRecognizer)
 public:
  // Seconds a finger may stay down for a tap: a press held longer is a long press.
  static constexpr double kMaximumTapDuration = 0.5;
  static constexpr CGFloat kAllowableMovement = 10;

  UITapGestureRecognizer() = default;
  UITapGestureRecognizer(id target, SEL action) : UIGestureRecognizer(target, action) {}
  static Ref<UITapGestureRecognizer> initWithTarget(id target, SEL action);

 protected:
  void began(const Touch& t) override;
  void moved(const Touch& t) override;
  void ended(const Touch& t) override;
  void cancelled(const Touch& t) override;

 private:
  CGPoint start_{};
  double startTime_ = 0;
};
