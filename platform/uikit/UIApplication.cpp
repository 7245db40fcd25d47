/*
 * Keeps the process-wide list of visible windows, the key window and the table of running
 * background tasks. One non-recursive mutex guards all three, so code that could call back into
 * the application, such as an expiration handler or an object's destructor, has to run after it is
 * released. Windows report themselves as shown before they can become key.
 */
#include "uikit/UIApplication.h"

#include <algorithm>

#include "foundation/NSArray.h"
#include "uikit/UIWindow.h"

RT_DEFINE_CLASS(UIApplication) {
  b.method<&UIApplication::keyWindowImpl>("keyWindow");
  b.method<&UIApplication::windowsImpl>("windows");
  b.method<&UIApplication::beginBackgroundTaskImpl>("beginBackgroundTaskWithName:expirationHandler:");
  b.method<&UIApplication::endBackgroundTaskImpl>("endBackgroundTask:");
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
  // A window shown again keeps its place in the list.
  if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
}

void UIApplication::windowHidden(UIWindow* window) {
  Ref<UIWindow> gone(window);  // released after the lock, should it be the last reference
  std::lock_guard lock(mutex_);
  std::erase(windows_, gone);
  // With A, B, C shown and C key, hiding C makes B key, while hiding A leaves C key. Hiding the
  // last window leaves no key window.
  if (key_ == gone) key_ = windows_.empty() ? nullptr : windows_.back();
}

void UIApplication::makeKey(UIWindow* window) {
  std::lock_guard lock(mutex_);
  Ref<UIWindow> w(window);
  // A window that isn't in the visible list is ignored and the current key window stays.
  if (std::find(windows_.begin(), windows_.end(), w) != windows_.end()) key_ = w;
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskImpl(NSString* name, Block<void()>* expirationHandler) {
  std::lock_guard lock(mutex_);
  // Incremented before use, so the first task gets 1 and 0 remains the invalid identifier.
  UIBackgroundTaskIdentifier task = ++lastTask_;
  tasks_[task] = BackgroundTask{textOf(name), Ref<Block<void()>>(expirationHandler)};
  return task;
}

void UIApplication::endBackgroundTaskImpl(UIBackgroundTaskIdentifier task) {
  BackgroundTask ended;  // its handler is released after the lock
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(task);
  // An unknown or already ended identifier is ignored, so ending a task twice is harmless.
  if (it == tasks_.end()) return;
  ended = std::move(it->second);
  tasks_.erase(it);
}

std::vector<std::string> UIApplication::backgroundTaskNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [task, entry] : tasks_) names.push_back(entry.name);
  return names;
}

void UIApplication::expireBackgroundTasks() {
  // These copied references keep each block alive while it runs, even when it ends its own task
  // and so erases the table's entry.
  std::vector<Ref<Block<void()>>> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [task, entry] : tasks_) handlers.push_back(entry.expirationHandler);
  }
  // Outside the lock: a handler ends its task, or begins another.
  for (const auto& handler : handlers) callBlock(handler.get());
  // Declared before the lock so that it is destroyed after unlocking, releasing the remaining
  // handlers outside the mutex.
  std::map<UIBackgroundTaskIdentifier, BackgroundTask> left;
  std::lock_guard lock(mutex_);
  left.swap(tasks_);
}
