// The simulated user: a finger on the key window's screen, and taps on the
// sheets and alerts it shows. For the host's script runner and for tests.
//
// Touches take a point in window coordinates and a time on the main run loop's
// clock. A time later than the clock's present moves the clock there first,
// running whatever comes due on the way (a long press being recognised, say):
// that needs the manual clock (NSRunLoop::main()->useManualClock()). With the
// steady clock pass the present time (now()) and let the run loop run in
// between. A finger that touches down is hit-tested once; its later moves and
// its lift go to the recognisers of the view it hit and of that view's
// ancestors, as they were when it touched down.
//
//   NSRunLoop::main()->useManualClock();
//   double t = uikit::sim::now();
//   uikit::sim::touchDown({200, 150}, t);
//   uikit::sim::touchUp({200, 150}, t + 0.8);         // a long press
//   uikit::sim::pickAlertAction("Cancel");
//
// Main thread only.
#pragma once

#include <string>

#include "foundation/core/Result.h"
#include "uikit/Geometry.h"

class UIViewController;
class UIAlertView;

namespace uikit::sim {

// The main run loop's clock.
double now();

// Each finger has a number; one finger is finger 0.
fdn::Status touchDown(CGPoint windowPoint, double time, int finger = 0);
fdn::Status touchMove(CGPoint windowPoint, double time, int finger = 0);
fdn::Status touchUp(CGPoint windowPoint, double time, int finger = 0);
// The system takes the touch away (a call comes in, say).
fdn::Status touchCancel(double time, int finger = 0);

// The controller on top of the key window's presentations, or nil.
Ref<UIViewController> topPresentedController();
// The alert view on top of the key window, or nil.
Ref<UIAlertView> topAlertView();

// Picks the entry titled `title` of the alert controller on top (dismissing it,
// then running the entry's handler).
fdn::Status pickAlertAction(const std::string& title);
// Taps the button titled `title` of the alert view on top; with an empty title,
// its only button.
fdn::Status tapAlertViewButton(const std::string& title = "");

}  // namespace uikit::sim
