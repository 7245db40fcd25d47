// Layout passes: the main run loop lays out, in one pass, every view of every
// visible window that needs layout, parents before children.
//
// setNeedsLayout schedules a pass (at most one is pending at a time); views that
// are in no window keep their mark until they join one. Tests and the host can
// run a pass at once with runLayoutPass().
//
// Main thread only.
#pragma once

class UIView;

namespace uikit {

// Posts a layout pass to the main run loop unless one is already pending.
void scheduleLayoutPass();
// Lays out every visible window now.
void runLayoutPass();
// Marks every view of every visible window and lays them all out now: what a
// rotation or a size change of the screen would do.
void layoutEverythingNow();

}  // namespace uikit
