// The view of an alert controller: a box on the text screen with the alert's
// title, message and actions; in the picture, a sheet, a popover or an alert
// (AlertPicture.h).
#pragma once

#include "uikit/UIView.h"

class UIAlertController;

namespace uikit::detail {

class AlertSheetView : public UIView {
  RT_DECLARE_CLASS_AS(AlertSheetView, "_UIAlertControllerView", UIView)
 public:
  AlertSheetView() = default;
  explicit AlertSheetView(UIAlertController* owner);

  void drawOnScreen(ScreenBuilder& screen) override;
  void drawInPicture(Painter& painter) override;

 private:
  Weak<UIAlertController> owner_;
};

}  // namespace uikit::detail
