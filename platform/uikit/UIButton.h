// UIButton: a control with a title for each control state.
//
// titleForState: gives the title set for that state, or else the normal
// state's, as the platform does; currentTitle is the title for the button's
// present state. On the text screen a button shows "[currentTitle]"; in the
// picture, its title centred in the tint colour (bold while selected).
//
//   auto button = make<UIButton>();
//   button->setTitle(ns("Home").get(), UIControlStateNormal);
//   button->setTitle(ns("").get(), UIControlStateSelected);
#pragma once

#include <map>

#include "uikit/UIControl.h"

class UIButton : public UIControl {
  RT_DECLARE_CLASS(UIButton, UIControl)
 public:
  using UIControl::UIControl;

  void setTitle(NSString* title, unsigned long state) {
    msg<void>(this, "setTitle:forState:", title, state);
  }
  Ref<NSString> titleForState(unsigned long state) {
    return msg<NSString*>(this, "titleForState:", state);
  }
  Ref<NSString> currentTitle() { return msg<NSString*>(this, "currentTitle"); }

  void drawInPicture(uikit::Painter& painter) override;

 private:
  void setTitleImpl(id title, unsigned long state);
  Ref<NSString> titleForStateImpl(unsigned long state) const;
  Ref<NSString> currentTitleImpl();
  Ref<NSString> screenTextImpl();

  std::map<unsigned long, Ref<NSString>> titles_;
};
