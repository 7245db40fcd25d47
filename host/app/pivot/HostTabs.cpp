/*
 * Turns the fixed tab table into a new renderer on each call, so removing an entry from one leaves
 * later ones whole.
 */
#include "pivot/HostTabs.h"

namespace host {

Ref<YTIPivotBarRenderer> makeTabsRenderer() {
  auto renderer = make<YTIPivotBarRenderer>();
  for (const HostTab& tab : kTabs) {
    auto entry = tab.iconOnly ? YTIPivotBarSupportedRenderers::iconOnly(tab.identifier, tab.title)
                              : YTIPivotBarSupportedRenderers::item(tab.identifier, tab.title);
    renderer->items()->addObject(entry);
  }
  return renderer;
}

}  // namespace host
