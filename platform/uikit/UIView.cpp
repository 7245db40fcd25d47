/*
 * Keeps the view tree and runs layout, hit testing, coordinate conversion and drawing over it.
 * subviews_ and superview_ are two ends of one link and must change together. The order of
 * subviews_ is back to front: drawing follows it, hit testing goes against it. The walks that run
 * layoutSubviews, didMoveToWindow or drawing loop over a copy of the list, since such code may add
 * or remove views.
 */
#include "uikit/UIView.h"

#include <algorithm>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "uikit/LayoutPass.h"
#include "uikit/Painter.h"
#include "uikit/ScreenText.h"
#include "uikit/UIColor.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIWindow.h"

RT_DEFINE_CLASS(UIView) {
  b.method<&UIView::frameImpl>("frame");
  b.method<&UIView::setFrameImpl>("setFrame:");
  b.method<&UIView::boundsImpl>("bounds");
  b.method<&UIView::addSubviewImpl>("addSubview:");
  b.method<&UIView::removeFromSuperviewImpl>("removeFromSuperview");
  b.method<&UIView::subviewsImpl>("subviews");
  b.method<&UIView::superviewImpl>("superview");
  b.method<&UIView::windowImpl>("window");
  b.method<&UIView::isHiddenImpl>("isHidden");
  b.method<&UIView::setHiddenImpl>("setHidden:");
  b.method<&UIView::isUserInteractionEnabledImpl>("isUserInteractionEnabled");
  b.method<&UIView::setUserInteractionEnabledImpl>("setUserInteractionEnabled:");
  b.method<&UIView::layoutSubviewsImpl>("layoutSubviews");
  b.method<&UIView::setNeedsLayoutImpl>("setNeedsLayout");
  b.method<&UIView::layoutIfNeededImpl>("layoutIfNeeded");
  b.method<&UIView::addGestureRecognizerImpl>("addGestureRecognizer:");
  b.method<&UIView::removeGestureRecognizerImpl>("removeGestureRecognizer:");
  b.method<&UIView::gestureRecognizersImpl>("gestureRecognizers");
  b.method<&UIView::hitTestImpl>("hitTest:withEvent:");
  b.method<&UIView::convertPointToViewImpl>("convertPoint:toView:");
  b.method<&UIView::convertPointFromViewImpl>("convertPoint:fromView:");
  b.method<&UIView::backgroundColorImpl>("backgroundColor");
  b.method<&UIView::setBackgroundColorImpl>("setBackgroundColor:");
  b.method<&UIView::tintColorImpl>("tintColor");
  b.method<&UIView::setTintColorImpl>("setTintColor:");
  b.ivar<&UIView::frame_>("_frame");
  b.ivar<&UIView::hidden_>("_hidden");
}

UIView::UIView() = default;
UIView::UIView(CGRect frame) : frame_(frame) {}
UIView::~UIView() = default;

// Sends whose types are complete only here.
Ref<UIWindow> UIView::window() { return msg<UIWindow*>(this, "window"); }
void UIView::addGestureRecognizer(UIGestureRecognizer* r) {
  msg<void>(this, "addGestureRecognizer:", r);
}
void UIView::removeGestureRecognizer(UIGestureRecognizer* r) {
  msg<void>(this, "removeGestureRecognizer:", r);
}

Ref<UIColor> UIView::backgroundColor() { return msg<UIColor*>(this, "backgroundColor"); }
void UIView::setBackgroundColor(UIColor* color) { msg<void>(this, "setBackgroundColor:", color); }
Ref<UIColor> UIView::tintColor() { return msg<UIColor*>(this, "tintColor"); }
void UIView::setTintColor(UIColor* color) { msg<void>(this, "setTintColor:", color); }
Ref<UIColor> UIView::backgroundColorImpl() const { return background_; }
void UIView::setBackgroundColorImpl(id color) { background_ = kindCast<UIColor>(color); }
Ref<UIColor> UIView::tintColorImpl() const { return tint_; }
void UIView::setTintColorImpl(id color) { tint_ = kindCast<UIColor>(color); }

void UIView::setFrameImpl(CGRect frame) {
  bool resized = frame.size != frame_.size;
  frame_ = frame;
  // A move alone marks nothing, because subviews are placed relative to this view's origin: going
  // from (0, 0) to (10, 10) at the same size needs no layout.
  if (resized) setNeedsLayout();
}

void UIView::addSubviewImpl(id object) {
  // Held for the whole call, since erasing the view from its old parent may drop the last other
  // reference.
  Ref<UIView> view(kindCast<UIView>(object));
  if (!view || view.get() == this) return;
  Ref<UIView> oldParent = view->superview_.lock();
  if (oldParent.get() == this) {
    // Brought to the front, as the platform does for a view added again.
    std::erase(subviews_, view);
    // With subviews A, B, C, adding A again gives B, C, A. Parent and window stay the same, so no
    // notice or layout mark follows.
    subviews_.push_back(view);
    return;
  }
  if (oldParent) std::erase(oldParent->subviews_, view);
  subviews_.push_back(view);
  view->superview_ = this;
  // Must come after superview_ is set, so that an override of didMoveToWindow that asks for
  // window() walks up the new chain.
  view->notifyWindowChange();
  setNeedsLayout();
  view->setNeedsLayout();
}

void UIView::removeFromSuperviewImpl() {
  Ref<UIView> parent = superview_.lock();
  if (!parent) return;
  Ref<UIView> keep(this);  // the parent held the last reference, perhaps
  std::erase(parent->subviews_, keep);
  superview_ = nullptr;
  // superview_ is already cleared here, so window() no longer finds the old window through the
  // former parent.
  notifyWindowChange();
  parent->setNeedsLayout();
}

// Tells the view first, then its descendants. It runs at every change of parent, even between two
// trees that are in no window, so an override has to ask window() for the outcome.
void UIView::notifyWindowChange() {
  didMoveToWindow();
  for (const Ref<UIView>& child : std::vector<Ref<UIView>>(subviews_)) child->notifyWindowChange();
}

Ref<NSArray> UIView::subviewsImpl() const {
  return make<NSArray>(std::vector<Ref<NSObject>>(subviews_.begin(), subviews_.end()));
}

// The walk starts at the view itself, so a window answers with itself; a tree without a window at
// its top gives nil.
Ref<UIWindow> UIView::windowImpl() {
  for (Ref<UIView> v(this); v; v = v->superview_.lock())
    if (auto* w = kindCast<UIWindow>(v.get())) return Ref<UIWindow>(w);
  return nullptr;
}

void UIView::setHiddenImpl(bool hidden) { hidden_ = hidden; }

void UIView::setNeedsLayoutImpl() {
  needsLayout_ = true;
  uikit::scheduleLayoutPass();
}

void UIView::layoutIfNeededImpl() { layoutTreeNow(); }

void UIView::layoutTreeNow() {
  Ref<UIView> keep(this);
  if (needsLayout_) {
    // Cleared before the send, so that a setNeedsLayout made inside layoutSubviews stays for a
    // later pass instead of being wiped out.
    needsLayout_ = false;
    layoutSubviews();
  }
  // The list is copied after layoutSubviews has run, so subviews added there are laid out in this
  // same walk.
  for (const Ref<UIView>& child : std::vector<Ref<UIView>>(subviews_)) child->layoutTreeNow();
}

// Sets flags only: unlike setNeedsLayout it schedules no pass, so the caller has to see to one.
void UIView::setNeedsLayoutInTree() {
  needsLayout_ = true;
  for (const Ref<UIView>& child : subviews_) child->setNeedsLayoutInTree();
}

void UIView::addGestureRecognizerImpl(id object) {
  Ref<UIGestureRecognizer> r(kindCast<UIGestureRecognizer>(object));
  if (!r) return;
  // A recogniser belongs to one view. The old view must let go first, because its removal sets the
  // recogniser's view to nil and would otherwise undo the attachment made below.
  if (Ref<UIView> old = r->view(); old && old.get() != this) old->removeGestureRecognizer(r);
  if (std::find(recognizers_.begin(), recognizers_.end(), r) != recognizers_.end()) return;
  recognizers_.push_back(r);
  r->attachToView(this);
}

void UIView::removeGestureRecognizerImpl(id object) {
  Ref<UIGestureRecognizer> r(kindCast<UIGestureRecognizer>(object));
  if (!r) return;
  auto it = std::find(recognizers_.begin(), recognizers_.end(), r);
  if (it == recognizers_.end()) return;
  recognizers_.erase(it);
  // r keeps the recogniser alive after the erase, which may have dropped the last other reference.
  r->attachToView(nullptr);
}

Ref<NSArray> UIView::gestureRecognizersImpl() const {
  return make<NSArray>(std::vector<Ref<NSObject>>(recognizers_.begin(), recognizers_.end()));
}

Ref<UIView> UIView::hitTestImpl(CGPoint point, id) {
  if (isHidden() || !isUserInteractionEnabled()) return nullptr;
  // A point outside the bounds rules out the whole subtree, so a part of a subview that sticks out
  // of its parent cannot be hit.
  if (!CGRectContainsPoint(bounds(), point)) return nullptr;
  // Front to back: the last subview lies on top.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    Ref<UIView> child = *it;
    CGRect f = child->frame();
    // Shifts the point into the child's coordinates: (50, 40) against a frame at (30, 10) becomes
    // (20, 30).
    if (Ref<UIView> hit = child->hitTest(CGPoint{point.x - f.origin.x, point.y - f.origin.y}))
      return hit;
  }
  return Ref<UIView>(this);
}

CGPoint UIView::originInWindow() {
  CGPoint o{};
  // Stops before the window, whose own frame must not count. In a tree without a window the
  // topmost view's frame is added too.
  for (Ref<UIView> v(this); v && !kindCast<UIWindow>(v.get()); v = v->superview_.lock()) {
    CGRect f = v->frame();
    o.x += f.origin.x;
    o.y += f.origin.y;
  }
  return o;
}

// Goes by way of window coordinates. With this view at (20, 100) and the other at (5, 60), the
// point (1, 2) becomes (16, 42). A nil view leaves theirs at zero, which gives window coordinates.
CGPoint UIView::convertPointToViewImpl(CGPoint p, id other) {
  CGPoint mine = originInWindow();
  CGPoint theirs{};
  if (auto* view = kindCast<UIView>(other)) theirs = view->originInWindow();
  return CGPoint{p.x + mine.x - theirs.x, p.y + mine.y - theirs.y};
}

// The inverse of convertPointToViewImpl: with the same two views, (16, 42) comes back as (1, 2).
CGPoint UIView::convertPointFromViewImpl(CGPoint p, id other) {
  CGPoint mine = originInWindow();
  CGPoint theirs{};
  if (auto* view = kindCast<UIView>(other)) theirs = view->originInWindow();
  return CGPoint{p.x + theirs.x - mine.x, p.y + theirs.y - mine.y};
}

void UIView::drawOnScreen(uikit::ScreenBuilder& screen) {
  if (isHidden()) return;
  if (respondsToSelector(this, sel("screenText"))) {
    if (Ref<NSString> text = msg<NSString*>(this, "screenText")) {
      // An empty string adds no text but still silences the subviews; only nil lets them speak.
      if (!text->str().empty()) screen.addText(text->str());
      return;
    }
  }
  for (const Ref<UIView>& child : std::vector<Ref<UIView>>(subviews_)) child->drawOnScreen(screen);
}

void UIView::drawBackgroundInPicture(uikit::Painter& painter) {
  // A view without a tint leaves the painter's as it is, which is how it takes on its superview's.
  if (Ref<UIColor> tint = tintColor()) painter.setTint(tint->rgba());
  if (Ref<UIColor> background = backgroundColor()) painter.fillRect(bounds(), background->rgba());
}

void UIView::drawSubviewsInPicture(uikit::Painter& painter) {
  for (const Ref<UIView>& child : std::vector<Ref<UIView>>(subviews_)) {
    const CGRect f = child->frame();
    // Each child is drawn between save and restore, so that its translation does not shift the
    // next one.
    painter.save();
    painter.translate(f.origin.x, f.origin.y);
    child->drawInPicture(painter);
    painter.restore();
  }
}

void UIView::drawInPicture(uikit::Painter& painter) {
  if (isHidden()) return;
  drawBackgroundInPicture(painter);
  drawSubviewsInPicture(painter);
}
