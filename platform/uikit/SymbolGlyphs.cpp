// The system's symbol images as glyphs: each is drawn from a few strokes and
// shapes on a square of side 1 fitted into the image's box, so that a person
// recognises it (a seal with a check, a triangle with a mark, a magnifier).
// A name without a drawing of its own shows as a rounded square with the
// name's first letter.
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <unordered_map>

#include "uikit/Painter.h"

namespace uikit {
namespace {

constexpr double kPi = std::numbers::pi;

// A square of side 1 placed in a box: points and lengths in its units.
struct Unit {
  Painter& p;
  CGPoint o;
  double side;
  RGBA color;
  RGBA clear;  // what lies under the glyph: for marks cut out of a filled shape

  // y grows downwards: with o at (10, 10) and side 24, at(0.5, 0.25) is (22, 16).
  CGPoint at(double x, double y) const { return CGPointMake(o.x + x * side, o.y + y * side); }
  double len(double v) const { return v * side; }
  // Joins the points in order and leaves the path open, so a closed outline has to repeat its
  // first point at the end.
  void line(std::initializer_list<std::pair<double, double>> pts, double width, RGBA c) const {
    std::vector<CGPoint> out;
    for (auto [x, y] : pts) out.push_back(at(x, y));
    p.strokePolyline(out, len(width), c);
  }
  void poly(std::initializer_list<std::pair<double, double>> pts, RGBA c) const {
    std::vector<CGPoint> out;
    for (auto [x, y] : pts) out.push_back(at(x, y));
    p.fillPolygon(out, c);
  }
  // The stroke lies half on each side of r: ring(0.42, 0.07) reaches out to 0.455, close to the
  // disc of 0.46 that circled() uses for its filled form.
  void ring(double r, double width) const { p.strokeCircle(at(0.5, 0.5), len(r), len(width), color); }
  void disc(double r, RGBA c) const { p.fillCircle(at(0.5, 0.5), len(r), c); }
};

constexpr double kStroke = 0.09;

void check(const Unit& u, RGBA c, double scale = 1) {
  // d keeps the shrunken mark centred: at scale 0.7 it is 0.15, and the first point moves from
  // (0.22, 0.52) to (0.304, 0.514). The stroke thins more slowly than the mark shrinks, here to
  // 0.88 of kStroke.
  const double s = scale, d = (1 - s) / 2;
  u.line({{d + 0.22 * s, d + 0.52 * s}, {d + 0.42 * s, d + 0.72 * s}, {d + 0.78 * s, d + 0.3 * s}},
         kStroke * (0.6 + 0.4 * s), c);
}

void cross(const Unit& u, RGBA c, double scale = 1) {
  // The arms run from 0.22 to 0.78 at scale 1 and from 0.332 to 0.668 at 0.6; the stroke keeps its
  // width.
  const double a = 0.5 - 0.28 * scale, b = 0.5 + 0.28 * scale;
  u.line({{a, a}, {b, b}}, kStroke, c);
  u.line({{a, b}, {b, a}}, kStroke, c);
}

// A seal: a circle with sixteen rounded bumps around it.
void seal(const Unit& u, bool filled) {
  std::vector<CGPoint> pts;
  // Six points to a bump, which catch both its top, at radius 0.49, and the hollow between two
  // bumps, at 0.39.
  for (int i = 0; i < 96; ++i) {
    const double t = 2 * kPi * i / 96;
    const double r = 0.44 + 0.05 * std::cos(16 * t);
    pts.push_back(u.at(0.5 + r * std::cos(t), 0.5 + r * std::sin(t)));
  }
  if (filled) {
    u.p.fillPolygon(pts, u.color);
    check(u, u.clear, 0.62);
  } else {
    // The loop stops one step short of the full turn, so the outline has to be closed by hand.
    pts.push_back(pts.front());
    u.p.strokePolyline(pts, u.len(0.06), u.color);
    check(u, u.color, 0.62);
  }
}

// The mark gets its colour from here and must be drawn second: in the clear colour over the disc,
// or in the glyph's own colour inside the ring. It is called before circled() returns, so a lambda
// may capture its surroundings by reference.
void circled(const Unit& u, bool filled, const std::function<void(RGBA)>& mark) {
  if (filled) {
    u.disc(0.46, u.color);
    mark(u.clear);
  } else {
    u.ring(0.42, 0.07);
    mark(u.color);
  }
}

// "!", "i" or "?" as a text glyph inside a shape.
void letterMark(const Unit& u, const char* text, RGBA c, double top = 0.2) {
  TextStyle style{.size = u.len(0.55), .bold = true, .color = c, .align = TextAlign::Center};
  // drawText centres the letter in the box, so top only shifts it: 0.2 leaves it in the middle,
  // 0.18 lifts it by 0.02 of the side.
  u.p.drawText(text, CGRectMake(u.o.x, u.o.y + u.len(top - 0.2), u.side, u.side), style);
}

void triangle(const Unit& u, bool filled) {
  if (filled) u.poly({{0.5, 0.08}, {0.95, 0.88}, {0.05, 0.88}}, u.color);
  else u.line({{0.5, 0.1}, {0.93, 0.86}, {0.07, 0.86}, {0.5, 0.1}}, 0.07, u.color);
  const RGBA mark = filled ? u.clear : u.color;
  u.line({{0.5, 0.36}, {0.5, 0.62}}, 0.08, mark);
  u.p.fillCircle(u.at(0.5, 0.75), u.len(0.045), mark);
}

void octagon(const Unit& u) {
  std::vector<CGPoint> pts;
  for (int i = 0; i < 8; ++i) {
    // Starting at 22.5 degrees, half a step, makes the top and bottom edges lie level instead of
    // putting corners there.
    const double t = kPi / 8 + i * kPi / 4;
    pts.push_back(u.at(0.5 + 0.46 * std::cos(t), 0.5 + 0.46 * std::sin(t)));
  }
  u.p.fillPolygon(pts, u.color);
  cross(u, u.clear, 0.7);
}

void magnifier(const Unit& u) {
  u.p.strokeCircle(u.at(0.42, 0.42), u.len(0.26), u.len(0.08), u.color);
  // Along the diagonal the rim's stroke covers about 0.58 to 0.63, so a handle starting at 0.62
  // leaves no gap.
  u.line({{0.62, 0.62}, {0.88, 0.88}}, 0.11, u.color);
}

void house(const Unit& u, bool filled) {
  if (filled) {
    u.poly({{0.5, 0.1}, {0.92, 0.48}, {0.82, 0.48}, {0.82, 0.9}, {0.18, 0.9}, {0.18, 0.48}, {0.08, 0.48}},
           u.color);
    // The door is painted over the body, so it has to come second.
    u.poly({{0.42, 0.9}, {0.42, 0.64}, {0.58, 0.64}, {0.58, 0.9}}, u.clear);
  } else {
    u.line({{0.08, 0.5}, {0.5, 0.12}, {0.92, 0.5}}, 0.07, u.color);
    // The roof line passes x = 0.2 at about y = 0.39, so walls starting at 0.42 tuck under its
    // stroke.
    u.line({{0.2, 0.42}, {0.2, 0.88}, {0.8, 0.88}, {0.8, 0.42}}, 0.07, u.color);
  }
}

void gear(const Unit& u) {
  for (int i = 0; i < 8; ++i) {
    const double t = i * kPi / 4;
    u.line({{0.5 + 0.3 * std::cos(t), 0.5 + 0.3 * std::sin(t)}, {0.5 + 0.45 * std::cos(t), 0.5 + 0.45 * std::sin(t)}},
           0.13, u.color);
  }
  // This ring covers 0.23 to 0.33 from the centre and so takes in the inner ends of the teeth,
  // which start at 0.3.
  u.ring(0.28, 0.1);
  u.ring(0.1, 0.07);
}

void heart(const Unit& u, bool filled) {
  std::vector<CGPoint> pts;
  // Both ends are included, so the last point falls on the first and closes the curve.
  for (int i = 0; i <= 64; ++i) {
    const double t = 2 * kPi * i / 64;
    const double x = 16 * std::pow(std::sin(t), 3);
    const double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
    // The curve spans -16 to 16 across and reaches down to -17 with y pointing up, so y is negated
    // here. Dividing by 36 gives x from 0.056 to 0.944 and a lower tip at about 0.94.
    pts.push_back(u.at(0.5 + x / 36, 0.47 - y / 36));
  }
  if (filled) u.p.fillPolygon(pts, u.color);
  else u.p.strokePolyline(pts, u.len(0.07), u.color);
}

void star(const Unit& u, bool filled) {
  std::vector<CGPoint> pts;
  for (int i = 0; i < 10; ++i) {
    // Starts straight up and alternates tips with hollows. A five-pointed star reaches less far
    // down than up, so its centre sits at 0.54: the tips end at 0.07 above and about 0.92 below.
    const double t = -kPi / 2 + i * kPi / 5;
    const double r = i % 2 ? 0.2 : 0.47;
    pts.push_back(u.at(0.5 + r * std::cos(t), 0.54 + r * std::sin(t)));
  }
  if (filled) u.p.fillPolygon(pts, u.color);
  else {
    pts.push_back(pts.front());
    u.p.strokePolyline(pts, u.len(0.06), u.color);
  }
}

void tray(const Unit& u, bool down) {
  // The rim stays open between 0.3 and 0.7 to let the arrow through.
  u.line({{0.3, 0.42}, {0.18, 0.42}, {0.18, 0.9}, {0.82, 0.9}, {0.82, 0.42}, {0.7, 0.42}}, 0.07, u.color);
  if (down) {
    u.line({{0.5, 0.08}, {0.5, 0.62}}, 0.07, u.color);
    u.line({{0.34, 0.46}, {0.5, 0.62}, {0.66, 0.46}}, 0.07, u.color);
  } else {
    u.line({{0.5, 0.62}, {0.5, 0.08}}, 0.07, u.color);
    u.line({{0.34, 0.24}, {0.5, 0.08}, {0.66, 0.24}}, 0.07, u.color);
  }
}

// Takes the colour as an argument because circled() chooses it.
void arrowDown(const Unit& u, RGBA c) {
  u.line({{0.5, 0.26}, {0.5, 0.72}}, 0.08, c);
  u.line({{0.32, 0.54}, {0.5, 0.72}, {0.68, 0.54}}, 0.08, c);
}

void person(const Unit& u, bool filled) {
  if (filled) {
    u.p.fillCircle(u.at(0.5, 0.3), u.len(0.18), u.color);
    // From pi to 2 pi clockwise is the upper half of the circle. The shoulders top out at 0.92 -
    // 0.38 = 0.54, a little below the head, which ends at 0.48.
    u.p.fillWedge(u.at(0.5, 0.92), u.len(0.38), kPi, 2 * kPi, u.color);
  } else {
    u.p.strokeCircle(u.at(0.5, 0.3), u.len(0.17), u.len(0.07), u.color);
    u.p.strokeArc(u.at(0.5, 0.92), u.len(0.36), kPi, 2 * kPi, u.len(0.07), u.color);
  }
}

void frameGlyph(const Unit& u, bool filled) {
  const CGRect r = CGRectMake(u.o.x + u.len(0.08), u.o.y + u.len(0.2), u.len(0.84), u.len(0.62));
  if (filled) u.p.fillRoundedRect(r, u.len(0.08), u.color);
  else u.p.strokeRoundedRect(r, u.len(0.08), u.len(0.07), u.color);
}

void photo(const Unit& u, bool filled) {
  frameGlyph(u, filled);
  const RGBA c = filled ? u.clear : u.color;
  u.poly({{0.16, 0.74}, {0.38, 0.46}, {0.56, 0.66}, {0.68, 0.54}, {0.84, 0.74}}, c);
  u.p.fillCircle(u.at(0.7, 0.36), u.len(0.06), c);
}

void video(const Unit& u, bool filled) {
  const CGRect r = CGRectMake(u.o.x + u.len(0.06), u.o.y + u.len(0.28), u.len(0.6), u.len(0.44));
  if (filled) u.p.fillRoundedRect(r, u.len(0.08), u.color);
  else u.p.strokeRoundedRect(r, u.len(0.08), u.len(0.07), u.color);
  u.poly({{0.7, 0.44}, {0.94, 0.3}, {0.94, 0.7}, {0.7, 0.56}}, u.color);
}

using Glyph = std::function<void(const Unit&)>;

const std::unordered_map<std::string, Glyph>& glyphs() {
  // Built on the first call and kept. Names match exactly, so a variant not listed here takes the
  // fallback in drawSymbolGlyph.
  static const std::unordered_map<std::string, Glyph> table = {
      {"checkmark", [](const Unit& u) { check(u, u.color); }},
      {"checkmark.circle", [](const Unit& u) { circled(u, false, [&](RGBA c) { check(u, c, 0.7); }); }},
      {"checkmark.circle.fill", [](const Unit& u) { circled(u, true, [&](RGBA c) { check(u, c, 0.7); }); }},
      {"checkmark.seal", [](const Unit& u) { seal(u, false); }},
      {"checkmark.seal.fill", [](const Unit& u) { seal(u, true); }},
      {"xmark", [](const Unit& u) { cross(u, u.color); }},
      {"xmark.circle", [](const Unit& u) { circled(u, false, [&](RGBA c) { cross(u, c, 0.6); }); }},
      {"xmark.circle.fill", [](const Unit& u) { circled(u, true, [&](RGBA c) { cross(u, c, 0.6); }); }},
      {"xmark.octagon.fill", octagon},
      {"exclamationmark.triangle", [](const Unit& u) { triangle(u, false); }},
      {"exclamationmark.triangle.fill", [](const Unit& u) { triangle(u, true); }},
      {"exclamationmark.circle", [](const Unit& u) { circled(u, false, [&](RGBA c) { letterMark(u, "!", c); }); }},
      {"info.circle", [](const Unit& u) { circled(u, false, [&](RGBA c) { letterMark(u, "i", c); }); }},
      {"questionmark.circle", [](const Unit& u) { circled(u, false, [&](RGBA c) { letterMark(u, "?", c); }); }},
      {"play.fill", [](const Unit& u) { u.poly({{0.24, 0.12}, {0.86, 0.5}, {0.24, 0.88}}, u.color); }},
      {"pause.fill",
       [](const Unit& u) {
         u.poly({{0.22, 0.12}, {0.42, 0.12}, {0.42, 0.88}, {0.22, 0.88}}, u.color);
         u.poly({{0.58, 0.12}, {0.78, 0.12}, {0.78, 0.88}, {0.58, 0.88}}, u.color);
       }},
      {"magnifyingglass", magnifier},
      {"plus", [](const Unit& u) { u.line({{0.5, 0.14}, {0.5, 0.86}}, kStroke, u.color); u.line({{0.14, 0.5}, {0.86, 0.5}}, kStroke, u.color); }},
      {"minus", [](const Unit& u) { u.line({{0.14, 0.5}, {0.86, 0.5}}, kStroke, u.color); }},
      {"chevron.left", [](const Unit& u) { u.line({{0.64, 0.14}, {0.3, 0.5}, {0.64, 0.86}}, kStroke, u.color); }},
      {"chevron.right", [](const Unit& u) { u.line({{0.36, 0.14}, {0.7, 0.5}, {0.36, 0.86}}, kStroke, u.color); }},
      {"chevron.up", [](const Unit& u) { u.line({{0.14, 0.64}, {0.5, 0.3}, {0.86, 0.64}}, kStroke, u.color); }},
      {"chevron.down", [](const Unit& u) { u.line({{0.14, 0.36}, {0.5, 0.7}, {0.86, 0.36}}, kStroke, u.color); }},
      {"ellipsis",
       [](const Unit& u) {
         for (double x : {0.2, 0.5, 0.8}) u.p.fillCircle(u.at(x, 0.5), u.len(0.07), u.color);
       }},
      {"arrow.down.circle", [](const Unit& u) { circled(u, false, [&](RGBA c) { arrowDown(u, c); }); }},
      {"arrow.down.circle.fill", [](const Unit& u) { circled(u, true, [&](RGBA c) { arrowDown(u, c); }); }},
      {"arrow.clockwise",
       [](const Unit& u) {
         // Runs clockwise through 330 degrees, from one o'clock round to twelve; the arrowhead
         // drawn next sits by the opening.
         u.p.strokeArc(u.at(0.5, 0.54), u.len(0.32), -kPi / 3, 1.5 * kPi, u.len(0.08), u.color);
         u.poly({{0.62, 0.1}, {0.86, 0.26}, {0.6, 0.4}}, u.color);
       }},
      {"square.and.arrow.down", [](const Unit& u) { tray(u, true); }},
      {"square.and.arrow.up", [](const Unit& u) { tray(u, false); }},
      {"house", [](const Unit& u) { house(u, false); }},
      {"house.fill", [](const Unit& u) { house(u, true); }},
      {"gear", gear},
      {"heart", [](const Unit& u) { heart(u, false); }},
      {"heart.fill", [](const Unit& u) { heart(u, true); }},
      {"star", [](const Unit& u) { star(u, false); }},
      {"star.fill", [](const Unit& u) { star(u, true); }},
      {"person", [](const Unit& u) { person(u, false); }},
      {"person.fill", [](const Unit& u) { person(u, true); }},
      {"photo", [](const Unit& u) { photo(u, false); }},
      {"photo.fill", [](const Unit& u) { photo(u, true); }},
      {"video", [](const Unit& u) { video(u, false); }},
      {"video.fill", [](const Unit& u) { video(u, true); }},
      {"film",
       [](const Unit& u) {
         frameGlyph(u, false);
         // The bars end on the top and bottom edges of frameGlyph's rectangle, 0.2 and 0.2 + 0.62,
         // so the two change together.
         for (double x : {0.28, 0.5, 0.72}) u.line({{x, 0.2}, {x, 0.82}}, 0.04, u.color);
       }},
      {"music.note",
       [](const Unit& u) {
         u.p.fillCircle(u.at(0.36, 0.76), u.len(0.14), u.color);
         // The round head's right edge is at 0.36 + 0.14 = 0.5, so a stem at 0.48 joins it.
         u.line({{0.48, 0.76}, {0.48, 0.12}, {0.78, 0.24}}, 0.08, u.color);
       }},
      {"bell",
       [](const Unit& u) {
         u.line({{0.2, 0.74}, {0.28, 0.4}, {0.5, 0.16}, {0.72, 0.4}, {0.8, 0.74}, {0.2, 0.74}}, 0.07, u.color);
         u.p.fillCircle(u.at(0.5, 0.86), u.len(0.07), u.color);
       }},
      {"bell.fill",
       [](const Unit& u) {
         u.poly({{0.18, 0.76}, {0.28, 0.4}, {0.5, 0.14}, {0.72, 0.4}, {0.82, 0.76}}, u.color);
         u.p.fillCircle(u.at(0.5, 0.86), u.len(0.08), u.color);
       }},
      {"trash",
       [](const Unit& u) {
         u.line({{0.14, 0.24}, {0.86, 0.24}}, 0.07, u.color);
         u.line({{0.38, 0.24}, {0.4, 0.12}, {0.6, 0.12}, {0.62, 0.24}}, 0.06, u.color);
         u.line({{0.24, 0.28}, {0.3, 0.9}, {0.7, 0.9}, {0.76, 0.28}}, 0.07, u.color);
       }},
      {"airplayvideo",
       [](const Unit& u) {
         u.line({{0.3, 0.7}, {0.1, 0.7}, {0.1, 0.14}, {0.9, 0.14}, {0.9, 0.7}, {0.7, 0.7}}, 0.07, u.color);
         // The screen's lower edge is open from 0.3 to 0.7; at that height the triangle is only
         // about 0.2 wide.
         u.poly({{0.5, 0.56}, {0.74, 0.9}, {0.26, 0.9}}, u.color);
       }},
  };
  return table;
}

}  // namespace

// Fits the square to the box's shorter side and centres it along the other: a 40 by 24 box gives
// side 24, moved right by 8. Marks inside filled shapes are painted over them in opaque white. A
// box without area draws nothing.
void drawSymbolGlyph(Painter& painter, const std::string& name, CGRect box, RGBA color) {
  const double side = std::min(box.size.width, box.size.height);
  if (side <= 0) return;
  const Unit u{painter,
               CGPointMake(box.origin.x + (box.size.width - side) / 2, box.origin.y + (box.size.height - side) / 2),
               side, color, RGBA{1, 1, 1, 1}};
  if (auto it = glyphs().find(name); it != glyphs().end()) {
    it->second(u);
    return;
  }
  painter.strokeRoundedRect(CGRectMake(u.o.x + u.len(0.08), u.o.y + u.len(0.08), u.len(0.84), u.len(0.84)),
                            u.len(0.18), u.len(0.06), color);
  // The string from substr lives until this call ends, which is as long as its pointer is needed.
  // An empty name shows a question mark.
  letterMark(u, name.empty() ? "?" : name.substr(0, 1).c_str(), color, 0.18);
}

}  // namespace uikit
