/*
 * Receives messages by selector and keeps what they carried for tests to check. Registration ties
 * each selector to a private method, which writes to the object's public fields.
 */
#include "Recorders.h"

#include "foundation/NSString.h"
#include "foundation/RunLoop.h"
#include "uikit/UIGestureRecognizer.h"

RT_DEFINE_CLASS(GestureTarget) { b.method<&GestureTarget::longPressActionImpl>("longPressAction:"); }

void GestureTarget::longPressActionImpl(id recognizer) {
  auto* r = kindCast<UIGestureRecognizer>(recognizer);
  // A state of -1 marks a sender that is not a gesture recogniser.
  calls.push_back({r ? r->state() : -1, NSRunLoop::main()->now()});
}

std::vector<long> GestureTarget::states() const {
  std::vector<long> out;
  for (const Call& c : calls) out.push_back(c.state);
  return out;
}

RT_DEFINE_CLASS(SaveTarget) {
  b.method<&SaveTarget::savedImpl>("video:didFinishSavingWithError:contextInfo:");
}

void SaveTarget::savedImpl(id p, id e, void* ctx) {
  // Only the count adds up; the other fields hold the latest call's values.
  ++calls;
  onMainThread = isMainThread();
  path = textOf(p);
  error = kindCast<NSError>(e);
  context = ctx;
}

RT_DEFINE_CLASS(AlertViewDelegate) {
  b.method<&AlertViewDelegate::clickedImpl>("alertView:clickedButtonAtIndex:");
  b.method<&AlertViewDelegate::dismissedImpl>("alertView:didDismissWithButtonIndex:");
}

void AlertViewDelegate::clickedImpl(id, long index) { events.push_back("clicked " + std::to_string(index)); }
void AlertViewDelegate::dismissedImpl(id, long index) {
  events.push_back("dismissed " + std::to_string(index));
}
