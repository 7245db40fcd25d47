/*
 * Creates timers, hands them to the calling thread's run loop and runs their callback in fire().
 * Both factories fill in the target or block before addTimer(), so the run loop receives a
 * complete timer. Validity goes one way: once invalidate() has cleared valid_, fire() does
 * nothing.
 */
#include "foundation/NSTimer.h"

#include <cstring>

#include "foundation/RunLoop.h"

RT_DEFINE_CLASS(NSTimer) {
  b.method<&NSTimer::invalidate>("invalidate");
  b.method<&NSTimer::isValid>("isValid");
  b.method<&NSTimer::fire>("fire");
  b.method<&NSTimer::timeInterval>("timeInterval");
  b.method<&NSTimer::userInfo>("userInfo");
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval, id target, SEL selector,
                                                     id userInfo, bool repeats) {
  auto t = make<NSTimer>(interval, repeats);
  t->target_ = target;
  t->selector_ = selector;
  t->userInfo_ = userInfo;
  NSRunLoop::current()->addTimer(t);
  return t;
}

Ref<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval, bool repeats,
                                                     Block<void(NSTimer*)>* block) {
  auto t = make<NSTimer>(interval, repeats);
  t->block_ = block;
  NSRunLoop::current()->addTimer(t);
  return t;
}

void NSTimer::invalidate() {
  // The exchange lets one call alone do the release; when a callback has already invalidated a
  // one-shot timer, the call at the end of fire() returns here.
  if (!valid_.exchange(false)) return;
  // Dropping the target may release it (and, through it, this timer's last holder
  // but the caller): keep ourselves alive until the end.
  Ref<NSTimer> keep(this);
  target_ = nullptr;
  block_ = nullptr;
  userInfo_ = nullptr;
}

void NSTimer::fire() {
  if (!isValid()) return;
  Ref<NSTimer> keep(this);
  if (block_) {
    // The callback may call invalidate(), which clears block_; this hold keeps the block alive
    // while it runs, as the one on target does below.
    Ref<Block<void(NSTimer*)>> b = block_;
    (*b)(this);
  } else if (target_ && selector_) {
    Ref<NSObject> target = target_;
    // "v@:" encodes a method that returns nothing and takes only the implicit self and selector.
    // With another encoding, or none, the timer is passed as the argument.
    const char* types = method_getTypeEncoding(class_getInstanceMethod(object_getClass(target), selector_));
    if (types && std::strcmp(types, "v@:") == 0) msg<void>(target, selector_);
    else msg<void>(target, selector_, static_cast<id>(this));
  }
  if (!repeats_) invalidate();
}
