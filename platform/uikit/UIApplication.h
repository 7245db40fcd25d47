// UIApplication: the running app, its visible windows and its key window.
//
// The key window is where the app's key input goes, and where overlays and
// alerts are shown: the last window made key, while it is visible; when it is
// hidden, the topmost other visible window takes over.
//
// Background tasks: work that should be let finish when the app is about to
// stop (a save, a download) is announced with a name and ended when it is done:
//
//   auto task = app->beginBackgroundTask(ns("download"), block([] { stopIt(); }).get());
//   ...
//   app->endBackgroundTask(task);
//
// Before it stops, the process asks backgroundTaskNames() what is still under
// way, runs its run loop while there is some (for a bounded time), and then calls
// expireBackgroundTasks(): each expiration handler runs, and every task is over.
//
// The application is one per process (sharedApplication). Main thread only;
// keyWindow, the background-task calls and the list of names may also be used
// from other threads (expiration handlers run on the thread that expires them).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "runtime/Block.h"
#include "runtime/ClassDef.h"
#include "uikit/UIWindow.h"

using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

class UIApplication : public NSObject {
  RT_DECLARE_CLASS(UIApplication, NSObject)
 public:
  static UIApplication* sharedApplication();

  Ref<UIWindow> keyWindow() { return msg<UIWindow*>(this, "keyWindow"); }
  Ref<NSArray> windows() { return msg<NSArray*>(this, "windows"); }

  // The visible windows, back to front.
  std::vector<Ref<UIWindow>> windowList() const;

  UIBackgroundTaskIdentifier beginBackgroundTask(NSString* name, Block<void()>* expirationHandler) {
    return msg<UIBackgroundTaskIdentifier>(this, "beginBackgroundTaskWithName:expirationHandler:", name,
                                           expirationHandler);
  }
  void endBackgroundTask(UIBackgroundTaskIdentifier task) { msg<void>(this, "endBackgroundTask:", task); }

  // The names of the background tasks under way, oldest first.
  std::vector<std::string> backgroundTaskNames() const;
  // Runs the expiration handler of every task under way, then ends those that
  // their handler left running.
  void expireBackgroundTasks();

  // Kept up to date by the windows themselves.
  void windowShown(UIWindow* window);
  void windowHidden(UIWindow* window);
  void makeKey(UIWindow* window);

 private:
  Ref<UIWindow> keyWindowImpl() const;
  Ref<NSArray> windowsImpl() const;
  UIBackgroundTaskIdentifier beginBackgroundTaskImpl(NSString* name, Block<void()>* expirationHandler);
  void endBackgroundTaskImpl(UIBackgroundTaskIdentifier task);

  struct BackgroundTask {
    std::string name;
    Ref<Block<void()>> expirationHandler;
  };

  mutable std::mutex mutex_;
  std::vector<Ref<UIWindow>> windows_;
  Ref<UIWindow> key_;
  std::map<UIBackgroundTaskIdentifier, BackgroundTask> tasks_;  // by identifier, so oldest first
  UIBackgroundTaskIdentifier lastTask_ = UIBackgroundTaskInvalid;
};
