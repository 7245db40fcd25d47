/*
 * Keeps the application's idea of the shown and key windows in step with this window, and draws
 * the window's views as text or as a picture. The root controller's view and presented views are
 * all plain subviews, so the subview order decides what lies on top. Both drawing methods match
 * subviews against the presentation list to find views that cover the window.
 */
#include "uikit/UIWindow.h"

#include <algorithm>

#include "uikit/Painter.h"
#include "uikit/ScreenText.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UIViewController.h"

RT_DEFINE_CLASS(UIWindow) {
  b.method<&UIWindow::rootViewControllerImpl>("rootViewController");
  b.method<&UIWindow::setRootViewControllerImpl>("setRootViewController:");
  b.method<&UIWindow::makeKeyAndVisibleImpl>("makeKeyAndVisible");
  b.method<&UIWindow::makeKeyWindowImpl>("makeKeyWindow");
  b.method<&UIWindow::isKeyWindowImpl>("isKeyWindow");
  b.method<&UIWindow::setWindowHiddenImpl>("setHidden:");
}

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen()->bounds()) {}

// Calls the plain setter instead of setWindowHiddenImpl, so the application is not told about a
// window that has never been shown.
UIWindow::UIWindow(CGRect frame) : UIView(frame) { setHiddenImpl(true); }

void UIWindow::setRootViewControllerImpl(id object) {
  Ref<UIViewController> vc(kindCast<UIViewController>(object));
  if (vc == root_) return;
  // Checking isViewLoaded first avoids building a view only to remove it.
  if (root_ && root_->isViewLoaded()) root_->view()->removeFromSuperview();
  root_ = vc;
  if (!root_) return;
  Ref<UIView> v = root_->view();
  v->setFrame(bounds());
  addSubview(v);
}

void UIWindow::makeKeyAndVisibleImpl() {
  setHidden(false);
  makeKeyWindow();
}

void UIWindow::makeKeyWindowImpl() { UIApplication::sharedApplication()->makeKey(this); }

bool UIWindow::isKeyWindowImpl() {
  return UIApplication::sharedApplication()->keyWindow().get() == this;
}

// Replaces the view's own setHidden: for windows, so that a change made by message also reaches
// the application.
void UIWindow::setWindowHiddenImpl(bool hidden) {
  setHiddenImpl(hidden);
  if (hidden) UIApplication::sharedApplication()->windowHidden(this);
  else UIApplication::sharedApplication()->windowShown(this);
}

Ref<UIViewController> UIWindow::topPresentation() const {
  return presentations_.empty() ? nullptr : presentations_.back();
}

void UIWindow::addPresentation(UIViewController* vc) {
  presentations_.emplace_back(vc);
  Ref<UIView> v = vc->view();
  v->setFrame(bounds());
  addSubview(v);
}

void UIWindow::removePresentation(UIViewController* vc) {
  // Holds the controller through the erase below, which may drop the last other reference while vc
  // is still needed.
  Ref<UIViewController> keep(vc);
  auto it = std::find(presentations_.begin(), presentations_.end(), keep);
  if (it == presentations_.end()) return;
  presentations_.erase(it);
  if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
}

void UIWindow::drawOnScreen(uikit::ScreenBuilder& screen) {
  if (isHidden()) return;
  // Iterates over a copy, so a change to the subviews during drawing cannot invalidate the loop.
  for (const Ref<UIView>& child : std::vector<Ref<UIView>>(subviewList())) {
    for (const Ref<UIViewController>& vc : presentations_)
      if (vc->isViewLoaded() && vc->view() == child && vc->coversWindow()) screen.coverAll();
    child->drawOnScreen(screen);
  }
}

void UIWindow::drawInPicture(uikit::Painter& painter) {
  if (isHidden()) return;
  painter.fillRect(bounds(), {1, 1, 1, 1});
  drawBackgroundInPicture(painter);
  const std::vector<Ref<UIView>> children = subviewList();
  // Index of the last child that covers the window. With children root, A (covering) and B (not
  // covering) it becomes 1, so root is skipped and A and B are drawn.
  size_t first = 0;
  for (size_t i = 0; i < children.size(); ++i)
    for (const Ref<UIViewController>& vc : presentations_)
      if (vc->isViewLoaded() && vc->view() == children[i] && vc->coversWindow()) first = i;
  for (size_t i = first; i < children.size(); ++i) {
    const CGRect f = children[i]->frame();
    painter.save();
    // Children draw from their own origin; save and restore keep one child's shift from adding to
    // the next.
    painter.translate(f.origin.x, f.origin.y);
    children[i]->drawInPicture(painter);
    painter.restore();
  }
}
