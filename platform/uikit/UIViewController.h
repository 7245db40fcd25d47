// UIViewController: manages one view, loaded on first access, and the
// controllers it presents.
//
// `view` loads the view the first time it is asked for (loadView, which a
// subclass may replace; the default makes a plain view the size of the screen),
// then sends viewDidLoad, once per controller.
//
// Presentation: presentViewController:animated:completion: puts the controller's
// view on top of the presenter's window and runs the completion. As on the
// platform it is refused, with a log line and without the completion, when the
// presenter already presents a controller, when the controller is already
// presented, or when the presenter's view is in no window. Dismissal (sent to the
// presenter or to the presented controller) takes down the presented controller
// and whatever it presents in turn. There is no animation to wait for: a
// presentation or dismissal has taken effect when the call returns.
//
// Main thread only.
#pragma once

#include "foundation/NSString.h"
#include "foundation/core/Result.h"
#include "runtime/Block.h"
#include "runtime/ClassDef.h"
#include "uikit/UIView.h"

class UIWindow;

class UIViewController : public NSObject {
  RT_DECLARE_CLASS(UIViewController, NSObject)
 public:
  UIViewController() = default;

  Ref<UIView> view() { return msg<UIView*>(this, "view"); }
  void setView(UIView* view) { msg<void>(this, "setView:", view); }
  bool isViewLoaded() { return msg<bool>(this, "isViewLoaded"); }
  void loadView() { msg<void>(this, "loadView"); }
  void viewDidLoad() { msg<void>(this, "viewDidLoad"); }
  Ref<NSString> title() { return msg<NSString*>(this, "title"); }
  void setTitle(NSString* title) { msg<void>(this, "setTitle:", title); }

  void presentViewController(UIViewController* vc, bool animated, Block<void()>* completion) {
    msg<void>(this, "presentViewController:animated:completion:", vc, animated, completion);
  }
  void dismissViewControllerAnimated(bool animated, Block<void()>* completion) {
    msg<void>(this, "dismissViewControllerAnimated:completion:", animated, completion);
  }
  Ref<UIViewController> presentedViewController() {
    return msg<UIViewController*>(this, "presentedViewController");
  }
  Ref<UIViewController> presentingViewController() {
    return msg<UIViewController*>(this, "presentingViewController");
  }

  // Whether the controller, once presented, covers the whole window (a full
  // screen controller) or floats over it (a sheet, an alert).
  virtual bool coversWindow() const { return true; }

 protected:
  // Whether the controller can be presented now; the error says why not.
  virtual fdn::Status checkPresentable() { return {}; }
  // For constructors, which cannot send yet.
  void storeTitle(NSString* title);

 private:
  Ref<UIView> viewImpl();
  void setViewImpl(id view);
  bool isViewLoadedImpl() const { return static_cast<bool>(view_); }
  void loadViewImpl();
  void viewDidLoadImpl() {}
  Ref<NSString> titleImpl() const { return title_; }
  void setTitleImpl(id title);
  void presentImpl(id controller, bool animated, Block<void()>* completion);
  void dismissImpl(bool animated, Block<void()>* completion);
  Ref<UIViewController> presentedImpl() const { return presented_; }
  Ref<UIViewController> presentingImpl() const { return presenting_.lock(); }
  fdn::Status refusalToPresent(UIViewController* vc);
  // Takes down the presented controller and everything it presents, top first.
  void dismissPresented();

  Ref<UIView> view_;
  Ref<NSString> title_;
  Ref<UIViewController> presented_;
  Weak<UIViewController> presenting_;
  Weak<UIWindow> hostWindow_;  // where this controller is shown, while presented
};
