/*
 * Binds the popover's selectors to their Impl methods, which the inline sends in the header reach
 * and which keep plain fields.
 */
#include "uikit/UIPopoverPresentationController.h"

#include "uikit/UIView.h"

RT_DEFINE_CLASS(UIPopoverPresentationController) {
  b.method<&UIPopoverPresentationController::permittedArrowDirectionsImpl>(
      "permittedArrowDirections");
  b.method<&UIPopoverPresentationController::setPermittedArrowDirectionsImpl>(
      "setPermittedArrowDirections:");
  b.method<&UIPopoverPresentationController::sourceViewImpl>("sourceView");
  b.method<&UIPopoverPresentationController::setSourceViewImpl>("setSourceView:");
  b.method<&UIPopoverPresentationController::sourceRectImpl>("sourceRect");
  b.method<&UIPopoverPresentationController::setSourceRectImpl>("setSourceRect:");
}

// An object that is not a UIView casts to nil and so clears the source view.
void UIPopoverPresentationController::setSourceViewImpl(id view) {
  sourceView_ = kindCast<UIView>(view);
}
