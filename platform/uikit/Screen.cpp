/*
 * Draws a window's views into a fresh ScreenBuilder and returns its layout as text; a null window
 * passed in yields an empty frame.
 */
#include "uikit/Screen.h"

#include "uikit/ScreenText.h"
#include "uikit/UIApplication.h"
#include "uikit/UIWindow.h"

std::string renderScreen() {
  Ref<UIWindow> window = UIApplication::sharedApplication()->keyWindow();
  if (!window) return "(no key window)\n";
  return renderWindow(window);
}

std::string renderWindow(UIWindow* window) {
  uikit::ScreenBuilder screen;
  if (window) window->drawOnScreen(screen);
  return screen.render();
}
