// What a script can wait for, read off the screen and the device: the progress
// overlay gone, an alert up, an action sheet up, a video saved to the album,
// nothing under way.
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
// The progress (0 to 1) of the topmost overlay on show in the key window that
// shows a fraction (a bar, pie or ring, or a progress object), or a negative
// number when none does (a check mark after a save shows none).
double shownOverlayProgress();
// Whether the app has nothing under way: no background task.
bool appIsIdle();

// The title and message of the alert on screen ("Title: message"), "" when
// no alert is up.
std::string alertText();

// `albumAtStart`: how many videos the album held when the session began.
bool conditionHolds(WaitCondition condition, size_t albumAtStart);

}  // namespace host::sim
