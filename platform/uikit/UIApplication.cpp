#include "uikit/UIApplication.h"

#include <algorithm>

#include "foundation/NSArray.h"
#include "uikit/UIWindow.h"

RT_DEFINE_CLASS(UIApplication) {
  b.method<&UIApplication::keyWindowImpl>("keyWindow");
  b.method<&UIApplication::windowsImpl>("windows");
}

UIApplication* UIApplication::sharedApplication() {
  static UIApplication* app = make<UIApplication>().detach();  // lives for the whole process
  return app;
}

std::vector<Ref<UIWindow>> UIApplication::windowList() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

Ref<UIWindow> UIApplication::keyWindowImpl() const {
  std::lock_guard lock(mutex_);
  return key_;
}

Ref<NSArray> UIApplication::windowsImpl() const {
  std::lock_guard lock(mutex_);
  return make<NSArray>(std::vector<Ref<NSObject>>(windows_.begin(), windows_.end()));
}

void UIApplication::windowShown(UIWindow* window) {
  std::lock_guard lock(mutex_);
  Ref<UIWindow> w(window);
  if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
}

void UIApplication::windowHidden(UIWindow* window) {
  Ref<UIWindow> gone(window);  // released after the lock, should it be the last reference
  std::lock_guard lock(mutex_);
  std::erase(windows_, gone);
  if (key_ == gone) key_ = windows_.empty() ? nullptr : windows_.back();
}

void UIApplication::makeKey(UIWindow* window) {
  std::lock_guard lock(mutex_);
  Ref<UIWindow> w(window);
  if (std::find(windows_.begin(), windows_.end(), w) != windows_.end()) key_ = w;
}
