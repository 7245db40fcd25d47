// The host's own tabs, in the order its tab bar shows them.
#pragma once

#include "pivot/PivotRenderers.h"

namespace host {

struct HostTab {
  const char* identifier;
  const char* title;  // the icon's text form for an icon-only tab
  bool iconOnly;
};

inline constexpr HostTab kTabs[] = {
    {"FEhome", "Home", false},
    {"FEexplore", "Explore", false},
    {"FEshorts", "Shorts", false},
    {"FEuploads", "+", true},
    {"FEsubscriptions", "Subscriptions", false},
    {"FElibrary", "Library", false},
};

// A fresh renderer holding kTabs.
Ref<YTIPivotBarRenderer> makeTabsRenderer();

}  // namespace host
