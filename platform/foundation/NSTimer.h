// NSTimer: calls a target's selector (or a block) after an interval, once or
// repeatedly, on the run loop it is scheduled on. A scheduled timer holds its
// target strongly until it is invalidated; a one-shot timer invalidates itself
// after it fires. The selector may take the timer as its one argument or nothing.
#pragma once

#include <atomic>

#include "runtime/Block.h"
#include "runtime/ClassDef.h"

class NSTimer : public NSObject {
  RT_DECLARE_CLASS(NSTimer, NSObject)
 public:
  NSTimer(double interval, bool repeats) : interval_(interval), repeats_(repeats) {}

  // Scheduled on the calling thread's run loop.
  static Ref<NSTimer> scheduledTimerWithTimeInterval(double interval, id target, SEL selector,
                                                     id userInfo, bool repeats);
  static Ref<NSTimer> scheduledTimerWithTimeInterval(double interval, bool repeats,
                                                     Block<void(NSTimer*)>* block);

  void invalidate();
  bool isValid() const { return valid_.load(); }
  bool repeats() const { return repeats_; }
  double timeInterval() const { return interval_; }
  Ref<NSObject> userInfo() const { return userInfo_; }
  void fire();  // now, whatever the schedule; a one-shot timer is then invalid

 private:
  double interval_;
  bool repeats_;
  std::atomic<bool> valid_{true};
  Ref<NSObject> target_;
  SEL selector_ = nullptr;
  Ref<NSObject> userInfo_;
  Ref<Block<void(NSTimer*)>> block_;
};
