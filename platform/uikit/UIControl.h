// UIControl: a view with a control state (enabled, highlighted, selected), the
// base of buttons. Main thread only.
#pragma once

#include "uikit/UIView.h"

// Control states: a set of flags; normal is the empty set.
inline constexpr unsigned long UIControlStateNormal = 0;
inline constexpr unsigned long UIControlStateHighlighted = 1UL << 0;
inline constexpr unsigned long UIControlStateDisabled = 1UL << 1;
inline constexpr unsigned long UIControlStateSelected = 1UL << 2;

class UIControl : public UIView {
  RT_DECLARE_CLASS(UIControl, UIView)
 public:
  using UIView::UIView;

  unsigned long state() { return msg<unsigned long>(this, "state"); }
  bool isEnabled() { return msg<bool>(this, "isEnabled"); }
  void setEnabled(bool on) { msg<void>(this, "setEnabled:", on); }
  bool isSelected() { return msg<bool>(this, "isSelected"); }
  void setSelected(bool on) { msg<void>(this, "setSelected:", on); }
  bool isHighlighted() { return msg<bool>(this, "isHighlighted"); }
  void setHighlighted(bool on) { msg<void>(this, "setHighlighted:", on); }

 private:
  unsigned long stateImpl() const;
  bool isEnabledImpl() const { return enabled_; }
  void setEnabledImpl(bool on) { enabled_ = on; }
  bool isSelectedImpl() const { return selected_; }
  void setSelectedImpl(bool on) { selected_ = on; }
  bool isHighlightedImpl() const { return highlighted_; }
  void setHighlightedImpl(bool on) { highlighted_ = on; }

  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
};
