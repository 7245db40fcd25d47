/*
 * Implements an alert entry whose title is copied at construction and whose handler receives the
 * entry itself.
 */
#include "uikit/UIAlertAction.h"

#include "foundation/NSString.h"

RT_DEFINE_CLASS(UIAlertAction) {
  b.method<&UIAlertAction::titleImpl>("title");
  b.method<&UIAlertAction::styleImpl>("style");
  b.method<&UIAlertAction::isEnabledImpl>("isEnabled");
  b.method<&UIAlertAction::setEnabledImpl>("setEnabled:");
}

UIAlertAction::UIAlertAction(NSString* title, long style, Handler* handler)
    : title_(title ? make<NSString>(title->str()) : nullptr), style_(style), handler_(handler) {}

Ref<UIAlertAction> UIAlertAction::actionWithTitle(NSString* title, long style, Handler* handler) {
  return make<UIAlertAction>(title, style, handler);
}

void UIAlertAction::runHandler() {
  // Local references keep the action and its block alive until the call returns, even if the
  // handler drops the last outside one.
  Ref<UIAlertAction> keep(this);
  Ref<Handler> handler = handler_;
  callBlock(handler.get(), this);
}
