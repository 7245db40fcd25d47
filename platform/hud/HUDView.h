// HUDView: the progress overlay, a heads-up box laid over a view while work goes
// on: an indicator, a main label, a details label, and the fraction of a
// progress object.
//
//   auto hud = HUDView::showOverView(window, true);
//   hud->setIndicatorMode(HUDIndicatorSpinner);
//   hud->mainLabel()->setText(ns("Downloading"));
//   hud->setProgressObject(NSProgress::progressWithTotalUnitCount(300));
//   hud->setUserInteractionEnabled(false);       // touches reach the views beneath
//   ...
//   hud->dismissAnimated(true);                  // off the window at once
//   other->dismissAnimatedAfterDelay(true, 1.0); // by the main run loop's clock
//
// The overlay covers the whole view it is shown over and, while it takes
// touches (the default), keeps them from the views beneath. With a progress
// object the overlay shows the object's fraction as it stands whenever it is
// drawn; without one, the value set with setProgress:. Dismissal removes the
// overlay from its view; the view held it until then.
//
// On the text screen the overlay is a box: the indicator (a spinner, a
// percentage, a bar, or the custom view), the labels, and a progress bar when
// a progress object is attached.
//
// Main thread only.
#pragma once

#include "foundation/NSProgress.h"
#include "foundation/NSTimer.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

// What the overlay shows above its labels.
inline constexpr long HUDIndicatorSpinner = 0;     // indeterminate: a spinning indicator
inline constexpr long HUDIndicatorPie = 1;         // determinate: a filling circle
inline constexpr long HUDIndicatorBar = 2;         // determinate: a horizontal bar
inline constexpr long HUDIndicatorRing = 3;        // determinate: a filling ring
inline constexpr long HUDIndicatorCustomView = 4;  // the custom view
inline constexpr long HUDIndicatorTextOnly = 5;    // labels only

class HUDView : public UIView {
  RT_DECLARE_CLASS(HUDView, UIView)
 public:
  HUDView();
  explicit HUDView(CGRect frame);
  ~HUDView() override;

  // A new overlay over `view` (on top of its subviews), shown; nil for a nil view.
  static Ref<HUDView> showOverView(UIView* view, bool animated);

  long indicatorMode() { return msg<long>(this, "indicatorMode"); }
  void setIndicatorMode(long mode) { msg<void>(this, "setIndicatorMode:", mode); }
  Ref<UILabel> mainLabel() { return msg<UILabel*>(this, "mainLabel"); }
  Ref<UILabel> detailsLabel() { return msg<UILabel*>(this, "detailsLabel"); }
  Ref<NSProgress> progressObject() { return msg<NSProgress*>(this, "progressObject"); }
  void setProgressObject(NSProgress* p) { msg<void>(this, "setProgressObject:", p); }
  // 0 to 1: the progress object's fraction when there is one.
  double progress() { return msg<double>(this, "progress"); }
  void setProgress(double p) { msg<void>(this, "setProgress:", p); }
  Ref<UIView> customView() { return msg<UIView*>(this, "customView"); }
  void setCustomView(UIView* v) { msg<void>(this, "setCustomView:", v); }
  bool isSquare() { return msg<bool>(this, "isSquare"); }
  void setSquare(bool on) { msg<void>(this, "setSquare:", on); }
  void dismissAnimated(bool animated) { msg<void>(this, "dismissAnimated:", animated); }
  void dismissAnimatedAfterDelay(bool animated, double delay) {
    msg<void>(this, "dismissAnimated:afterDelay:", animated, delay);
  }

  void drawOnScreen(uikit::ScreenBuilder& screen) override;
  // The box in the middle of the overlay (HUDPicture.cpp).
  void drawInPicture(uikit::Painter& painter) override;

 private:
  long indicatorModeImpl() const { return mode_; }
  void setIndicatorModeImpl(long mode);
  Ref<UILabel> mainLabelImpl() const { return mainLabel_; }
  Ref<UILabel> detailsLabelImpl() const { return detailsLabel_; }
  Ref<NSProgress> progressObjectImpl() const { return progressObject_; }
  void setProgressObjectImpl(id progress);
  double progressImpl() const;
  void setProgressImpl(double p);
  Ref<UIView> customViewImpl() const { return customView_; }
  void setCustomViewImpl(id view);
  bool isSquareImpl() const { return square_; }
  void setSquareImpl(bool on) { square_ = on; }
  void dismissImpl(bool animated);
  void dismissAfterDelayImpl(bool animated, double delay);
  std::string indicatorLine();
  void cancelDelayedDismissal();

  long mode_ = HUDIndicatorSpinner;
  Ref<UILabel> mainLabel_;
  Ref<UILabel> detailsLabel_;
  Ref<NSProgress> progressObject_;
  double progress_ = 0;
  Ref<UIView> customView_;
  bool square_ = false;
  Ref<NSTimer> dismissTimer_;
};
