/*
 * Registers the control's messages and works out its state from three separate booleans, so the
 * combined value is never stored.
 */
#include "uikit/UIControl.h"

RT_DEFINE_CLASS(UIControl) {
  b.method<&UIControl::stateImpl>("state");
  b.method<&UIControl::isEnabledImpl>("isEnabled");
  b.method<&UIControl::setEnabledImpl>("setEnabled:");
  b.method<&UIControl::isSelectedImpl>("isSelected");
  b.method<&UIControl::setSelectedImpl>("setSelected:");
  b.method<&UIControl::isHighlightedImpl>("isHighlighted");
  b.method<&UIControl::setHighlightedImpl>("setHighlighted:");
}

// Flags add up: disabled (2) and selected (4) together give 6.
unsigned long UIControl::stateImpl() const {
  unsigned long s = UIControlStateNormal;
  if (highlighted_) s |= UIControlStateHighlighted;
  if (!enabled_) s |= UIControlStateDisabled;
  if (selected_) s |= UIControlStateSelected;
  return s;
}
