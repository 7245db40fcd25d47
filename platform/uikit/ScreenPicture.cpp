/*
 * Paints a window's view tree onto a new Painter and can write the result out as a PNG; without a
 * window the main screen's bounds give the size.
 */
#include "uikit/ScreenPicture.h"

#include "foundation/core/Files.h"
#include "uikit/LayoutPass.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UIWindow.h"

namespace uikit {

std::unique_ptr<Painter> pictureOfWindow(UIWindow* window, double scale) {
  const CGRect f = window ? window->frame() : UIScreen::mainScreen()->bounds();
  auto painter = std::make_unique<Painter>(f.size, scale);
  // The black ground starts at 0, 0 and not at the frame's origin, because the painter works in
  // the window's own coordinates.
  painter->fillRect(CGRectMake(0, 0, f.size.width, f.size.height), RGBA{0, 0, 0, 1});
  if (window) window->drawInPicture(*painter);
  return painter;
}

std::unique_ptr<Painter> pictureOfScreen(double scale) {
  Ref<UIWindow> window = UIApplication::sharedApplication()->keyWindow();
  return pictureOfWindow(window, scale);
}

fdn::Status writePictureFile(Painter& picture, const std::string& hostPath) {
  auto png = picture.pngBytes();
  if (!png) return png.error();
  return fdn::writeFileAtomically(hostPath, *png);
}

}  // namespace uikit
