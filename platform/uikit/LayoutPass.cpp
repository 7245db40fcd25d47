/*
 * Runs layout over the application's windows on the main thread; an atomic flag merges repeated
 * requests into one posted pass.
 */
#include "uikit/LayoutPass.h"

#include <atomic>

#include "foundation/NSArray.h"
#include "foundation/RunLoop.h"
#include "uikit/UIApplication.h"
#include "uikit/UIWindow.h"

namespace uikit {
namespace {

std::atomic<bool> passPending{false};

}  // namespace

void scheduleLayoutPass() {
  if (passPending.exchange(true)) return;
  NSRunLoop::main()->perform([] { runLayoutPass(); });
}

void runLayoutPass() {
  FDN_ASSERT_MAIN_THREAD();
  // Cleared before the layout, so a request made during the pass posts another.
  passPending = false;
  for (const Ref<UIWindow>& window : UIApplication::sharedApplication()->windowList())
    window->layoutTreeNow();
}

void layoutEverythingNow() {
  for (const Ref<UIWindow>& window : UIApplication::sharedApplication()->windowList())
    window->setNeedsLayoutInTree();
  runLayoutPass();
}

}  // namespace uikit
