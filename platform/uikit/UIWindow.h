// UIWindow: the root of a tree of views on screen, with a root view controller
// and the controllers presented in it.
//
// A window starts hidden; makeKeyAndVisible shows it and makes it the
// application's key window (UIApplication.h). Hiding it takes it off screen
// (and out of the application's windows). The root view controller's view fills
// the window; a presented controller's view is laid over it, in the order of
// presentation.
//
// Main thread only.
#pragma once

#include <vector>

#include "uikit/UIView.h"
#include "uikit/UIViewController.h"

class UIWindow : public UIView {
  RT_DECLARE_CLASS(UIWindow, UIView)
 public:
  UIWindow();  // the size of the screen
  explicit UIWindow(CGRect frame);

  Ref<UIViewController> rootViewController() {
    return msg<UIViewController*>(this, "rootViewController");
  }
  void setRootViewController(UIViewController* vc) { msg<void>(this, "setRootViewController:", vc); }
  void makeKeyAndVisible() { msg<void>(this, "makeKeyAndVisible"); }
  void makeKeyWindow() { msg<void>(this, "makeKeyWindow"); }
  bool isKeyWindow() { return msg<bool>(this, "isKeyWindow"); }

  // The controllers presented in this window, bottom to top.
  const std::vector<Ref<UIViewController>>& presentations() const { return presentations_; }
  // The topmost presented controller, or nil.
  Ref<UIViewController> topPresentation() const;
  void addPresentation(UIViewController* vc);
  void removePresentation(UIViewController* vc);

  void drawOnScreen(uikit::ScreenBuilder& screen) override;
  // White, then the views from the last presentation that covers the window.
  void drawInPicture(uikit::Painter& painter) override;

 private:
  Ref<UIViewController> rootViewControllerImpl() const { return root_; }
  void setRootViewControllerImpl(id vc);
  void makeKeyAndVisibleImpl();
  void makeKeyWindowImpl();
  bool isKeyWindowImpl();
  void setWindowHiddenImpl(bool hidden);

  Ref<UIViewController> root_;
  std::vector<Ref<UIViewController>> presentations_;
};
