// The screen as text: the key window drawn for a terminal, about 60 columns
// wide (see ScreenText.h for the layout).
//
//   std::puts(renderScreen().c_str());
//
// Views put themselves on it: a view that answers `screenText` with a string
// speaks for itself and its subviews (the host's tab bar lists its visible
// tabs that way); labels, buttons and image views show their text, title or
// image; presented sheets, alerts and progress overlays are boxes on top.
// Hidden views show nothing. Main thread only.
#pragma once

#include <string>

class UIWindow;

// The key window, or a note that there is none.
std::string renderScreen();
std::string renderWindow(UIWindow* window);
