// UIAlertView: the older modal alert: a title, a message and buttons (the cancel
// button first), shown over the key window until a button is tapped.
//
// Tapping a button (tapButton; the simulated user does it by title) takes the
// alert down and tells the delegate, if it answers them,
// alertView:clickedButtonAtIndex: and then alertView:didDismissWithButtonIndex:.
// The delegate is held weakly; the window holds the alert while it is shown.
//
//   auto alert = UIAlertView::initWithTitle(ns("Save failed"), nullptr, nullptr, ns("OK"), nullptr);
//   alert->show();
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "uikit/UIView.h"

class UIAlertView : public UIView {
  RT_DECLARE_CLASS(UIAlertView, UIView)
 public:
  UIAlertView() = default;
  // otherButtonTitles: an array of strings, or nil.
  UIAlertView(NSString* title, NSString* message, id delegate, NSString* cancelButtonTitle,
              NSArray* otherButtonTitles);
  static Ref<UIAlertView> initWithTitle(NSString* title, NSString* message, id delegate,
                                        NSString* cancelButtonTitle, NSArray* otherButtonTitles);

  void show() { msg<void>(this, "show"); }
  void dismissWithClickedButtonIndex(long index, bool animated) {
    msg<void>(this, "dismissWithClickedButtonIndex:animated:", index, animated);
  }
  Ref<NSString> title() { return msg<NSString*>(this, "title"); }
  Ref<NSString> message() { return msg<NSString*>(this, "message"); }
  long numberOfButtons() { return msg<long>(this, "numberOfButtons"); }
  Ref<NSString> buttonTitleAtIndex(long index) {
    return msg<NSString*>(this, "buttonTitleAtIndex:", index);
  }
  long cancelButtonIndex() { return msg<long>(this, "cancelButtonIndex"); }
  bool isVisible() { return msg<bool>(this, "isVisible"); }

  // The first button with this title, or -1.
  long buttonIndexTitled(const std::string& title) const;
  // What a tap on a button does.
  void tapButton(long index);

  void drawOnScreen(uikit::ScreenBuilder& screen) override;
  void drawInPicture(uikit::Painter& painter) override;

 private:
  void showImpl();
  void dismissImpl(long index, bool animated);
  Ref<NSString> titleImpl() const { return title_; }
  Ref<NSString> messageImpl() const { return message_; }
  long numberOfButtonsImpl() const { return static_cast<long>(buttons_.size()); }
  Ref<NSString> buttonTitleAtIndexImpl(long index) const;
  long cancelButtonIndexImpl() const { return cancelIndex_; }
  bool isVisibleImpl() { return static_cast<bool>(superview()); }

  Ref<NSString> title_;
  Ref<NSString> message_;
  Weak<NSObject> delegate_;
  std::vector<std::string> buttons_;
  long cancelIndex_ = -1;
};
