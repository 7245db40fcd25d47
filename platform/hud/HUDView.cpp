/*
 * Keeps the state of the progress overlay and draws it as a box of text lines. The public
 * accessors send messages, which the class table routes to the Impl methods, and drawing reads the
 * state back through those accessors. showOverView puts the labels into a new overlay and the
 * overlay into a view; dismissal takes it out again, at once or from a timer. At most one timer is
 * pending, because every dismissal first cancels the one before it.
 */
#include "hud/HUDView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "foundation/RunLoop.h"
#include "uikit/ScreenText.h"

RT_DEFINE_CLASS(HUDView) {
  b.method<&HUDView::indicatorModeImpl>("indicatorMode");
  b.method<&HUDView::setIndicatorModeImpl>("setIndicatorMode:");
  b.method<&HUDView::mainLabelImpl>("mainLabel");
  b.method<&HUDView::detailsLabelImpl>("detailsLabel");
  b.method<&HUDView::progressObjectImpl>("progressObject");
  b.method<&HUDView::setProgressObjectImpl>("setProgressObject:");
  b.method<&HUDView::progressImpl>("progress");
  b.method<&HUDView::setProgressImpl>("setProgress:");
  b.method<&HUDView::customViewImpl>("customView");
  b.method<&HUDView::setCustomViewImpl>("setCustomView:");
  b.method<&HUDView::isSquareImpl>("isSquare");
  b.method<&HUDView::setSquareImpl>("setSquare:");
  b.method<&HUDView::dismissImpl>("dismissAnimated:");
  b.method<&HUDView::dismissAfterDelayImpl>("dismissAnimated:afterDelay:");
}

namespace {

// The bars and the box share this width, so a bar is made to fit its line.
constexpr size_t kBoxInner = 30;

// Rounds down, so that 0.999 shows as (99%) and 100% appears only when the work is complete.
std::string percentText(double fraction) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "(%d%%)", static_cast<int>(std::floor(fraction * 100.0)));
  return buf;
}

// What a view shows of itself on the text screen, on one line.
std::string viewText(UIView* view) {
  uikit::ScreenBuilder inner;
  view->drawOnScreen(inner);
  std::string line;
  for (const std::string& l : inner.lines()) line += (line.empty() ? "" : " ") + l;
  return line;
}

}  // namespace

HUDView::HUDView() : HUDView(CGRectZero) {}

HUDView::HUDView(CGRect frame)
    : UIView(frame), mainLabel_(make<UILabel>()), detailsLabel_(make<UILabel>()) {}

HUDView::~HUDView() { cancelDelayedDismissal(); }

// The labels become subviews here and not in the constructor, so an overlay made directly does not
// have them in its view tree. The frame is the view's bounds at the time of the call.
Ref<HUDView> HUDView::showOverView(UIView* view, bool) {
  FDN_ASSERT_MAIN_THREAD();
  if (!view) return nullptr;
  auto hud = make<HUDView>(view->bounds());
  hud->addSubview(hud->mainLabel_);
  hud->addSubview(hud->detailsLabel_);
  view->addSubview(hud);
  return hud;
}

void HUDView::setIndicatorModeImpl(long mode) {
  // Out-of-range modes move to the nearest end: -1 becomes the spinner and 9 becomes text only.
  // The drawing code can thus count on a known mode.
  mode_ = std::clamp(mode, static_cast<long>(HUDIndicatorSpinner), static_cast<long>(HUDIndicatorTextOnly));
}

void HUDView::setProgressObjectImpl(id progress) { progressObject_ = kindCast<NSProgress>(progress); }

// An attached progress object wins over the value that was set. The finite test must come before
// the clamp, which would let NaN through; NaN and infinity give 0, while 1.4 gives 1.
double HUDView::progressImpl() const {
  double p = progressObject_ ? progressObject_->fractionCompleted() : progress_;
  return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
}

// The value is stored as given and brought into range only when read.
void HUDView::setProgressImpl(double p) { progress_ = p; }

void HUDView::setCustomViewImpl(id object) {
  // The old view has to leave the view tree before its reference is replaced, or it would stay
  // behind as a subview.
  if (customView_) customView_->removeFromSuperview();
  customView_ = kindCast<UIView>(object);
  if (customView_) addSubview(customView_);
}

void HUDView::dismissImpl(bool) {
  FDN_ASSERT_MAIN_THREAD();
  cancelDelayedDismissal();
  // Removal comes last because the superview may hold the last reference to this overlay; no
  // member may be touched after it.
  removeFromSuperview();
}

void HUDView::dismissAfterDelayImpl(bool animated, double delay) {
  FDN_ASSERT_MAIN_THREAD();
  cancelDelayedDismissal();
  // The block holds the overlay weakly, so a pending timer neither keeps it alive nor forms a
  // cycle through dismissTimer_. When the timer fires, the locked reference keeps the overlay
  // alive until the dismissal has returned.
  Weak<HUDView> weakSelf(this);
  dismissTimer_ = NSTimer::scheduledTimerWithTimeInterval(
      std::max(delay, 0.0), false, block([weakSelf, animated](NSTimer*) {
        if (auto self = weakSelf.lock()) self->dismissAnimated(animated);
      }).get());
}

void HUDView::cancelDelayedDismissal() {
  if (dismissTimer_) dismissTimer_->invalidate();
  dismissTimer_ = nullptr;
}

// An empty result means no indicator line, and drawOnScreen then leaves the line out.
std::string HUDView::indicatorLine() {
  switch (indicatorMode()) {
    case HUDIndicatorSpinner: return "(spinning)";
    case HUDIndicatorPie:
    case HUDIndicatorRing: return percentText(progress());
    case HUDIndicatorBar: return uikit::progressBar(progress(), kBoxInner);
    case HUDIndicatorCustomView: return customView_ ? viewText(customView_) : "";
    default: return "";
  }
}

void HUDView::drawOnScreen(uikit::ScreenBuilder& screen) {
  if (isHidden()) return;
  std::vector<std::string> lines;
  if (std::string indicator = indicatorLine(); !indicator.empty()) lines.push_back(indicator);
  for (Ref<UILabel> label : {mainLabel(), detailsLabel()})
    if (label && !label->isHidden())
      if (std::string t = textOf(label->text()); !t.empty()) lines.push_back(t);
  if (progressObject() && indicatorMode() != HUDIndicatorBar)
    lines.push_back(uikit::progressBar(progress(), kBoxInner));
  // The section gets at least one line, so a box appears even when there is nothing to show in it.
  if (lines.empty()) lines.emplace_back();
  uikit::ScreenBox box;
  box.sections.push_back(std::move(lines));
  box.innerWidth = kBoxInner;
  box.square = isSquare();
  screen.addBox(std::move(box));
}
