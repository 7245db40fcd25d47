/*
 * Collects the actions of an alert or action sheet, decides whether it may be presented, and
 * carries out a pick. The header's message-sending wrappers arrive at the Impl methods registered
 * here. One vector holds the actions in the order added, and the duplicate check, the title lookup
 * and the array given to callers read it. For a sheet on a pad, a source view has to be set on the
 * popover object before presentation.
 */
#include "uikit/UIAlertController.h"

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "uikit/UIDevice.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/detail/AlertSheetView.h"
#include "uikit/detail/PlatformLog.h"

RT_DEFINE_CLASS(UIAlertController) {
  b.method<&UIAlertController::messageImpl>("message");
  b.method<&UIAlertController::setMessageImpl>("setMessage:");
  b.method<&UIAlertController::preferredStyleImpl>("preferredStyle");
  b.method<&UIAlertController::addActionImpl>("addAction:");
  b.method<&UIAlertController::actionsImpl>("actions");
  b.method<&UIAlertController::popoverImpl>("popoverPresentationController");
  b.method<&UIAlertController::loadViewImpl>("loadView");
}

UIAlertController::UIAlertController(NSString* title, NSString* message, long style)
    : message_(message ? make<NSString>(message->str()) : nullptr), style_(style) {
  storeTitle(title);
}

Ref<UIAlertController> UIAlertController::alertControllerWithTitle(NSString* title,
                                                                   NSString* message, long style) {
  return make<UIAlertController>(title, message, style);
}

void UIAlertController::setMessageImpl(id message) {
  // The text is copied, so later changes to the caller's string don't show; a null cast result
  // clears the message.
  auto* s = kindCast<NSString>(message);
  message_ = s ? make<NSString>(s->str()) : nullptr;
}

void UIAlertController::addActionImpl(id object) {
  Ref<UIAlertAction> action(kindCast<UIAlertAction>(object));
  if (!action) return;
  // Other styles may repeat freely. Adding Default, Cancel, Cancel leaves two actions, the first
  // cancel staying in place.
  if (action->style() == UIAlertActionStyleCancel) {
    for (const Ref<UIAlertAction>& a : actions_) {
      if (a->style() == UIAlertActionStyleCancel) {
        uikit::detail::logLine(
            "UIAlertController can only have one action with a style of "
            "UIAlertActionStyleCancel; the action \"" + textOf(action->title()) + "\" is not added.");
        return;
      }
    }
  }
  actions_.push_back(action);
}

Ref<NSArray> UIAlertController::actionsImpl() const {
  return make<NSArray>(std::vector<Ref<NSObject>>(actions_.begin(), actions_.end()));
}

Ref<UIPopoverPresentationController> UIAlertController::popoverImpl() {
  bool asPopover = style_ == UIAlertControllerStyleActionSheet &&
                   UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  if (!asPopover) return nullptr;
  // Created on first request and then reused, so the source view a caller sets is on the same
  // object that checkPresentable reads later.
  if (!popover_) popover_ = make<UIPopoverPresentationController>();
  return popover_;
}

fdn::Status UIAlertController::checkPresentable() {
  Ref<UIPopoverPresentationController> popover = popoverPresentationController();
  // A null popover means an alert, or a sheet on a device that isn't a pad; neither needs an
  // anchor.
  if (popover && !popover->sourceView())
    return fdn::makeError("An action sheet shown as a popover needs a place to point at: " +
                          uikit::detail::objectName(this) +
                          " has no sourceView in its popoverPresentationController.");
  return {};
}

void UIAlertController::loadViewImpl() { setView(make<uikit::detail::AlertSheetView>(this)); }

Ref<UIAlertAction> UIAlertController::actionTitled(const std::string& title) const {
  // Disabled actions are passed over: if two share a title and the first is disabled, the second
  // is returned.
  for (const Ref<UIAlertAction>& a : actions_)
    if (textOf(a->title()) == title && a->isEnabled()) return a;
  return nullptr;
}

void UIAlertController::pickAction(UIAlertAction* action) {
  if (!action || !action->isEnabled()) return;
  // Dismissal can drop the references that held the controller and its action, so both are held
  // here until the handler returns.
  Ref<UIAlertController> keep(this);
  Ref<UIAlertAction> picked(action);
  dismissViewControllerAnimated(true, nullptr);
  picked->runHandler();
}
