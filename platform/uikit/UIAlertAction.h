// UIAlertAction: one entry of an alert controller: a title, a style and a
// handler that runs when the entry is picked (after the alert is dismissed).
#pragma once

#include "runtime/Block.h"
#include "foundation/NSString.h"
#include "runtime/ClassDef.h"

inline constexpr long UIAlertActionStyleDefault = 0;
inline constexpr long UIAlertActionStyleCancel = 1;
inline constexpr long UIAlertActionStyleDestructive = 2;

class UIAlertAction : public NSObject {
  RT_DECLARE_CLASS(UIAlertAction, NSObject)
 public:
  using Handler = Block<void(UIAlertAction*)>;
  UIAlertAction() = default;
  UIAlertAction(NSString* title, long style, Handler* handler);
  static Ref<UIAlertAction> actionWithTitle(NSString* title, long style, Handler* handler);

  Ref<NSString> title() { return msg<NSString*>(this, "title"); }
  long style() { return msg<long>(this, "style"); }
  bool isEnabled() { return msg<bool>(this, "isEnabled"); }
  void setEnabled(bool on) { msg<void>(this, "setEnabled:", on); }

  // Runs the handler, if any, with this action.
  void runHandler();

 private:
  Ref<NSString> titleImpl() const { return title_; }
  long styleImpl() const { return style_; }
  bool isEnabledImpl() const { return enabled_; }
  void setEnabledImpl(bool on) { enabled_ = on; }

  Ref<NSString> title_;
  long style_ = UIAlertActionStyleDefault;
  bool enabled_ = true;
  Ref<Handler> handler_;
};
