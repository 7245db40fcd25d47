/*
 * Loads a controller's view on demand and presents controllers on the presenter's window.
 * refusalToPresent makes its checks before presentImpl changes any link; presented_ on the
 * presenter and presenting_ and hostWindow_ on the child are then set together, and
 * dismissPresented clears all three. The presenter holds the child strongly and the child points
 * back weakly, so the pair forms no reference cycle.
 */
#include "uikit/UIViewController.h"

#include "foundation/NSString.h"
#include "foundation/RunLoop.h"
#include "uikit/UIDevice.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"
#include "uikit/detail/PlatformLog.h"

using uikit::detail::objectName;

RT_DEFINE_CLASS(UIViewController) {
  b.method<&UIViewController::viewImpl>("view");
  b.method<&UIViewController::setViewImpl>("setView:");
  b.method<&UIViewController::isViewLoadedImpl>("isViewLoaded");
  b.method<&UIViewController::loadViewImpl>("loadView");
  b.method<&UIViewController::viewDidLoadImpl>("viewDidLoad");
  b.method<&UIViewController::titleImpl>("title");
  b.method<&UIViewController::setTitleImpl>("setTitle:");
  b.method<&UIViewController::presentImpl>("presentViewController:animated:completion:");
  b.method<&UIViewController::dismissImpl>("dismissViewControllerAnimated:completion:");
  b.method<&UIViewController::presentedImpl>("presentedViewController");
  b.method<&UIViewController::presentingImpl>("presentingViewController");
}

Ref<UIView> UIViewController::viewImpl() {
  if (!view_) {
    loadView();
    // A replaced loadView may leave no view. The fallback makes sure one is set before
    // viewDidLoad, where a call to view() would otherwise start loading again.
    if (!view_) view_ = make<UIView>(UIScreen::mainScreen()->bounds());
    viewDidLoad();
  }
  return view_;
}

void UIViewController::setViewImpl(id view) { view_ = kindCast<UIView>(view); }

void UIViewController::loadViewImpl() { view_ = make<UIView>(UIScreen::mainScreen()->bounds()); }

void UIViewController::setTitleImpl(id title) { storeTitle(kindCast<NSString>(title)); }

void UIViewController::storeTitle(NSString* title) {
  // Keeps a new string made from the text, not the caller's object.
  title_ = title ? make<NSString>(title->str()) : nullptr;
}

fdn::Status UIViewController::refusalToPresent(UIViewController* vc) {
  const std::string me = objectName(this);
  // Has to come first, as the later checks read through vc.
  if (!vc) return fdn::makeError("Application tried to present a nil modal view controller on target " + me + ".");
  const std::string it = objectName(vc);
  if (vc == this) return fdn::makeError("Application tried to present modal view controller on itself. Presenting controller is " + me + ".");
  if (presented_)
    return fdn::makeError("Attempt to present " + it + " on " + me + " which is already presenting " +
                          objectName(presented_.get()) + ".");
  if (Ref<UIViewController> other = vc->presenting_.lock())
    return fdn::makeError("Application tried to present modally a view controller " + it +
                          " that is already being presented by " + objectName(other.get()) + ".");
  // view() loads the presenter's view if need be, so even a refused attempt can trigger
  // viewDidLoad.
  if (!view()->window())
    return fdn::makeError("Attempt to present " + it + " on " + me + " whose view is not in the window hierarchy.");
  return vc->checkPresentable();
}

void UIViewController::presentImpl(id object, bool, Block<void()>* completion) {
  FDN_ASSERT_MAIN_THREAD();
  Ref<UIViewController> vc(kindCast<UIViewController>(object));
  if (fdn::Status refused = refusalToPresent(vc); !refused) {
    uikit::detail::logLine("Warning: " + refused.error().message);
    return;
  }
  Ref<UIWindow> window = view()->window();
  presented_ = vc;
  vc->presenting_ = this;
  // Remembered so that dismissal takes the child out of this same window, even if the presenter's
  // view has left it since.
  vc->hostWindow_ = window;
  window->addPresentation(vc);
  callBlock(completion);
}

void UIViewController::dismissImpl(bool, Block<void()>* completion) {
  FDN_ASSERT_MAIN_THREAD();
  // Sent to a controller that presents nothing, the request goes to its presenter.
  Ref<UIViewController> presenter = presented_ ? Ref<UIViewController>(this) : presenting_.lock();
  // With nothing presented and no presenter there is nothing to dismiss, and the completion does
  // not run.
  if (!presenter) return;
  presenter->dismissPresented();
  callBlock(completion);
}

void UIViewController::dismissPresented() {
  Ref<UIViewController> child = presented_;
  if (!child) return;
  // If A presents B and B presents C, a dismissal sent to A removes C from the window before B.
  child->dismissPresented();
  presented_ = nullptr;
  child->presenting_ = nullptr;
  if (Ref<UIWindow> window = child->hostWindow_.lock()) window->removePresentation(child);
  child->hostWindow_ = nullptr;
}
