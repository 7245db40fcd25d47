// What a script can wait for, read off the screen: the progress overlay gone,
// an alert up, an action sheet up.
//
// Main thread only, like the views they read.
#pragma once

#include "sim/Script.h"
#include "uikit/UIAlertController.h"

namespace host::sim {

// The controller on top of the key window's presentations when it is an
// alert controller, else nil.
Ref<UIAlertController> presentedAlertController();
// Whether a progress overlay is on show in a visible window.
bool progressOverlayVisible();

bool conditionHolds(WaitCondition condition);

}  // namespace host::sim
