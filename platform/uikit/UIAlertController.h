// UIAlertController: an action sheet or an alert with a title, a message and
// actions, presented like any controller.
//
// Picking an action (pickAction; the simulated user does it by title) dismisses
// the alert first and then runs the action's handler. An alert takes at most one
// cancel action: a second one is refused with a log line. An action sheet on a
// large screen is shown as a popover: there, and only there,
// popoverPresentationController gives the object that anchors it, and the
// presentation is refused unless it names a source view.
//
//   auto sheet = UIAlertController::alertControllerWithTitle(nullptr, nullptr,
//                                                            UIAlertControllerStyleActionSheet);
//   sheet->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
//   controller->presentViewController(sheet, true, nullptr);
//
// Main thread only.
#pragma once

#include <vector>

#include "uikit/UIAlertAction.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UIViewController.h"

inline constexpr long UIAlertControllerStyleActionSheet = 0;
inline constexpr long UIAlertControllerStyleAlert = 1;

class UIAlertController : public UIViewController {
  RT_DECLARE_CLASS(UIAlertController, UIViewController)
 public:
  UIAlertController() = default;
  UIAlertController(NSString* title, NSString* message, long style);
  static Ref<UIAlertController> alertControllerWithTitle(NSString* title, NSString* message,
                                                         long style);

  Ref<NSString> message() { return msg<NSString*>(this, "message"); }
  void setMessage(NSString* m) { msg<void>(this, "setMessage:", m); }
  long preferredStyle() { return msg<long>(this, "preferredStyle"); }
  void addAction(UIAlertAction* action) { msg<void>(this, "addAction:", action); }
  Ref<NSArray> actions() { return msg<NSArray*>(this, "actions"); }
  Ref<UIPopoverPresentationController> popoverPresentationController() {
    return msg<UIPopoverPresentationController*>(this, "popoverPresentationController");
  }

  const std::vector<Ref<UIAlertAction>>& actionList() const { return actions_; }
  // The first enabled action with this title, or nil.
  Ref<UIAlertAction> actionTitled(const std::string& title) const;
  // What a tap on the action does: dismiss, then run the handler.
  void pickAction(UIAlertAction* action);

  bool coversWindow() const override { return false; }

 protected:
  fdn::Status checkPresentable() override;

 private:
  Ref<NSString> messageImpl() const { return message_; }
  void setMessageImpl(id message);
  long preferredStyleImpl() const { return style_; }
  void addActionImpl(id action);
  Ref<NSArray> actionsImpl() const;
  Ref<UIPopoverPresentationController> popoverImpl();
  void loadViewImpl();

  Ref<NSString> message_;
  long style_ = UIAlertControllerStyleAlert;
  std::vector<Ref<UIAlertAction>> actions_;
  Ref<UIPopoverPresentationController> popover_;
};
