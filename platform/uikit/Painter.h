// Painter: the drawing surface of a picture of the screen, in points, backed
// by Cairo (shapes) and Pango (text, with the system's font fallback, so that
// Chinese and other scripts draw with real glyphs).
//
// A view draws itself in its own coordinates: the painter's origin is the
// view's top left corner while it draws (ScreenPicture.h moves it from view
// to view). Places that a tap may pick (the entries of a sheet, the buttons of
// an alert) are noted as targets in window coordinates.
//
//   uikit::Painter p(CGSizeMake(390, 844), 2);
//   p.fillRect(CGRectMake(0, 0, 390, 844), {1, 1, 1, 1});
//   p.drawText("Saved", CGRectMake(0, 0, 390, 44), {.size = 17, .align = uikit::TextAlign::Center});
//   auto png = p.pngBytes();   // or the reason there is no picture
//
// One thread at a time; a painter is not shared.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/core/Result.h"
#include "uikit/Geometry.h"
#include "uikit/UIColor.h"

namespace uikit {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
  double size = 17;  // points
  bool bold = false;
  RGBA color{0, 0, 0, 1};
  TextAlign align = TextAlign::Left;
  // Break into lines at the box's width; otherwise one line, cut with "…".
  bool wrap = false;
};

// A place on the picture that a tap picks.
struct PictureTarget {
  enum class Kind { SheetEntry, AlertButton };
  Kind kind = Kind::SheetEntry;
  std::string title;
  bool enabled = true;
  CGRect frame;  // window coordinates
};

class Painter {
 public:
  // A transparent canvas of `size` points at `scale` pixels a point.
  Painter(CGSize size, double scale);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  CGSize size() const { return size_; }
  double scale() const { return scale_; }

  // Drawing state (origin, tint) is kept and put back in pairs.
  void save();
  void restore();
  void translate(double dx, double dy);
  // The painter's origin in window coordinates.
  CGPoint origin() const;
  // The colour of symbol images and other content that takes its colour from
  // what it lies on.
  RGBA tint() const;
  void setTint(RGBA color);

  void fillRect(CGRect r, RGBA color);
  void fillRoundedRect(CGRect r, double radius, RGBA color);
  void strokeRoundedRect(CGRect r, double radius, double width, RGBA color);
  void fillPolygon(const std::vector<CGPoint>& points, RGBA color);
  void strokePolyline(const std::vector<CGPoint>& points, double width, RGBA color);
  void fillCircle(CGPoint centre, double radius, RGBA color);
  void strokeCircle(CGPoint centre, double radius, double width, RGBA color);
  // An arc of a circle from `start` to `end` radians, clockwise on screen (0 is
  // three o'clock).
  void strokeArc(CGPoint centre, double radius, double start, double end, double width, RGBA color);
  void fillWedge(CGPoint centre, double radius, double start, double end, RGBA color);

  // The size text takes; `width` bounds it when wrapping (0: unbounded).
  CGSize measureText(const std::string& utf8, const TextStyle& style, double width = 0);
  // Text in `box`, centred vertically, aligned horizontally as the style says.
  void drawText(const std::string& utf8, CGRect box, const TextStyle& style);
  // A system symbol image drawn as its glyph, fitted into `box`, in `color`.
  void drawSymbol(const std::string& name, CGRect box, RGBA color);

  // A picture of straight RGBA pixels fitted into `box` whole, centred, keeping
  // its proportions, smoothly scaled.
  void drawPixels(const uint8_t* rgba, int width, int height, CGRect box);

  void addTarget(PictureTarget target);
  const std::vector<PictureTarget>& targets() const { return targets_; }

  // Whether the picture could be made and drawn; Cairo's reason when not.
  fdn::Status status() const;
  // The picture so far as a PNG file's bytes, or why there are none.
  fdn::Result<std::string> pngBytes();
  // The colour of the pixel under a point (window coordinates), straight alpha.
  RGBA pixelAt(CGPoint point);

 private:
  struct State;
  CGSize size_;
  double scale_;
  std::unique_ptr<State> state_;
  std::vector<PictureTarget> targets_;
};

}  // namespace uikit
