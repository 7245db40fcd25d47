// The screen as a picture: the key window's view tree drawn with Cairo and
// Pango at the device's size and scale (a phone: 390 x 844 points at 2 pixels
// a point), from the same views as the text screen (Screen.h).
//
// Each view draws itself (UIView::drawInPicture): backgrounds, labels in their
// fonts, colours and alignment, button titles, symbol images as glyphs; hidden
// views draw nothing; presented sheets, popovers and alerts, and the progress
// overlay, lie on top in the order they were added.
//
//   auto picture = uikit::pictureOfScreen();
//   auto st = uikit::writePictureFile(*picture, "/tmp/screen.png");
//   for (const auto& t : picture->targets()) ...   // where a tap picks an entry
//
// Main thread only, like the views it reads.
#pragma once

#include <memory>
#include <string>

#include "foundation/core/Result.h"
#include "uikit/Painter.h"

class UIWindow;

namespace uikit {

inline constexpr double kScreenScale = 2;

// The window drawn at its own size.
std::unique_ptr<Painter> pictureOfWindow(UIWindow* window, double scale = kScreenScale);
// The key window; without one, the screen's size in black.
std::unique_ptr<Painter> pictureOfScreen(double scale = kScreenScale);

// The picture as a PNG file at a host path, written whole under a temporary
// name beside it and then renamed, so that no half-written picture is ever
// there; an error when the picture could not be made or encoded.
fdn::Status writePictureFile(Painter& picture, const std::string& hostPath);

}  // namespace uikit
