// Hushbar: focus mode for the host's tab bar and navigation bar.
//
// At load, when both "Enabledvtr" and "kEnableFocusMode" are on in the host's
// user defaults, nine hooks go in: four tabs leave the tab bar's model before the
// tab bar takes it, one item view is hidden and reported absent, tab titles are
// blanked and tab heights stay as they are, and one navigation-bar button is
// hidden. Host and UIKit objects are reached by message only; nothing is stored
// between calls, nothing is logged.
#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "runtime/Autorelease.h"
#include "runtime/Block.h"
#include "substrate/Substrate.h"

namespace {

// Control states, as the button's setTitle:forState: takes them.
constexpr unsigned long kControlStateNormal = 0;
constexpr unsigned long kControlStateSelected = 4;

// ---- gHideTabGroup: the tab bar's first item view ------------------------------

void (*orig_YTPivotBarView_layoutSubviews)(id, SEL);
void hook_YTPivotBarView_layoutSubviews(id self, SEL cmd) {
  orig_YTPivotBarView_layoutSubviews(self, cmd);
  if (id* itemView = MSHookIvar<id>(self, "_itemView1"); itemView && *itemView)
    msg<void>(*itemView, "setHidden:", true);
}

Ref<NSObject> (*orig_YTPivotBarView_itemView1)(id, SEL);
Ref<NSObject> hook_YTPivotBarView_itemView1(id, SEL) { return nullptr; }

// ---- gHideExploreTab, gHideShortsTab, gHideUploadTab, gHideLibraryTab ----------

struct Removal {
  const char* subRenderer;  // which sub-renderer of an entry carries the identifier
  const char* identifier;
};

constexpr Removal kRemovals[] = {
    {"pivotBarItemRenderer", "FEexplore"},
    {"pivotBarItemRenderer", "FEshorts"},
    {"pivotBarIconOnlyItemRenderer", "FEuploads"},
    {"pivotBarItemRenderer", "FElibrary"},
};

// Removes, in place, the first entry of the renderer's list whose sub-renderer
// carries the identifier; at most one per call.
void removeFirstEntry(id renderer, const Removal& removal) {
  auto items = msg<id>(renderer, "itemsArray");
  if (!items) return;
  auto identifier = ns(removal.identifier);
  SEL subRenderer = sel(removal.subRenderer);
  auto matches = block<bool(id, unsigned long, bool*)>([&](id entry, unsigned long, bool*) {
    auto sub = msg<id>(entry, subRenderer);
    auto pivot = msg<id>(sub, "pivotIdentifier");
    return msg<bool>(pivot, "isEqualToString:", identifier);
  });
  unsigned long index = msg<unsigned long>(items, "indexOfObjectPassingTest:", matches);
  if (index != static_cast<unsigned long>(NSNotFound)) msg<void>(items, "removeObjectAtIndex:", index);
}

// One hook per row, each with its own slot, so that each wraps the one before.
template <int Row>
struct RemovalHook {
  static inline void (*orig)(id, SEL, id) = nullptr;
  static void hook(id self, SEL cmd, id renderer) {
    removeFirstEntry(renderer, kRemovals[Row]);
    orig(self, cmd, renderer);
  }
};

// ---- gHideTabLabels ------------------------------------------------------------

void (*orig_YTPivotBarItemView_layoutSubviews)(id, SEL);
void hook_YTPivotBarItemView_layoutSubviews(id self, SEL cmd) {
  orig_YTPivotBarItemView_layoutSubviews(self, cmd);
  auto blank = ns("");
  msg<void>(msg<id>(self, "navigationButton"), "setTitle:forState:", blank, kControlStateNormal);
  msg<void>(msg<id>(self, "navigationButton"), "setTitle:forState:", blank, kControlStateSelected);
}

void (*orig_YTPivotBarItemView_setTabHeight)(id, SEL, double);
void hook_YTPivotBarItemView_setTabHeight(id, SEL, double) {}

void (*orig_YTRightNavigationButtons_layoutSubviews)(id, SEL);
void hook_YTRightNavigationButtons_layoutSubviews(id self, SEL cmd) {
  orig_YTRightNavigationButtons_layoutSubviews(self, cmd);
  auto button = msg<id>(self, "MDXButton");
  if (button && !msg<bool>(button, "isHidden")) msg<void>(msg<id>(self, "MDXButton"), "setHidden:", true);
}

// ---- Load-time entry -----------------------------------------------------------

bool switchIsOn(NSUserDefaults* defaults, const char* key) {
  auto k = ns(key);
  if (!msg<id>(defaults, "objectForKey:", k)) return false;
  return msg<bool>(defaults, "boolForKey:", k);
}

void installHooks() {
  Class tabBar = objc_getClass("YTPivotBarView");
  Class tab = objc_getClass("YTPivotBarItemView");
  Class navButtons = objc_getClass("YTRightNavigationButtons");
  MSHookMessageEx(tabBar, sel("layoutSubviews"), &hook_YTPivotBarView_layoutSubviews,
                  &orig_YTPivotBarView_layoutSubviews);
  MSHookMessageEx(tabBar, sel("itemView1"), &hook_YTPivotBarView_itemView1,
                  &orig_YTPivotBarView_itemView1);
  MSHookMessageEx(tabBar, sel("setRenderer:"), &RemovalHook<0>::hook, &RemovalHook<0>::orig);
  MSHookMessageEx(tabBar, sel("setRenderer:"), &RemovalHook<1>::hook, &RemovalHook<1>::orig);
  MSHookMessageEx(tabBar, sel("setRenderer:"), &RemovalHook<2>::hook, &RemovalHook<2>::orig);
  MSHookMessageEx(tabBar, sel("setRenderer:"), &RemovalHook<3>::hook, &RemovalHook<3>::orig);
  MSHookMessageEx(tab, sel("layoutSubviews"), &hook_YTPivotBarItemView_layoutSubviews,
                  &orig_YTPivotBarItemView_layoutSubviews);
  MSHookMessageEx(tab, sel("setTabHeight:"), &hook_YTPivotBarItemView_setTabHeight,
                  &orig_YTPivotBarItemView_setTabHeight);
  MSHookMessageEx(navButtons, sel("layoutSubviews"), &hook_YTRightNavigationButtons_layoutSubviews,
                  &orig_YTRightNavigationButtons_layoutSubviews);
}

__attribute__((constructor)) void hushbarLoad() {
  rt::AutoreleasePool pool;
  auto defaults = NSUserDefaults::standardUserDefaults();
  bool master = switchIsOn(defaults, "Enabledvtr");
  bool focusMode = switchIsOn(defaults, "kEnableFocusMode");
  if (master && focusMode) installHooks();
}

}  // namespace
