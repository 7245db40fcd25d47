/*
 * Draws shapes, text, symbols and pixel images onto a Cairo image surface, and reads the result
 * back as PNG bytes or single colours. Callers work in points: the constructor scales the context
 * once, and the drawing methods pass coordinates on unchanged. State pairs Cairo's own saved
 * states with a stack of frames holding origin and tint, so save(), translate() and restore() have
 * to change both together. Measuring and drawing text share layoutFor(). A failure to set up the
 * surface or context is kept as text, which status() and pngBytes() report.
 */
#include "uikit/Painter.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>
#include <vector>

namespace uikit {

void drawSymbolGlyph(Painter& painter, const std::string& name, CGRect box, RGBA color);

namespace {

void setColor(cairo_t* cr, RGBA c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// The radius is cut to half the shorter side and never goes below zero: 30 on a 100 x 20 rectangle
// becomes 10, which makes both ends half circles. The arcs run clockwise on screen from the top
// right corner, and Cairo joins each to the next with a straight edge.
void roundedPath(cairo_t* cr, CGRect r, double radius) {
  radius = std::max(0.0, std::min({radius, r.size.width / 2, r.size.height / 2}));
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  const double q = std::numbers::pi / 2;
  // Without a new sub-path, Cairo would draw a line from a current point left by earlier drawing
  // to the first arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -q, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, q);
  cairo_arc(cr, x + radius, y + h - radius, radius, q, 2 * q);
  cairo_arc(cr, x + radius, y + radius, radius, 2 * q, 3 * q);
  cairo_close_path(cr);
}

// Where libpng hands the compressed bytes. Growing the string may fail; the
// failure is noted and reported to libpng by its own error path, so that no
// exception crosses libpng's C frames.
struct PngSink {
  std::string bytes;
  bool noMemory = false;
};

void appendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  try {
    sink->bytes.append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    sink->noMemory = true;
  }
  // Raised outside the catch block because png_error() does not return: it jumps to the setjmp in
  // writeImage(), and leaving a handler that way would skip the end of the exception's handling.
  if (sink->noMemory) png_error(png, "no memory for the picture");
}

// Given to libpng in place of its default, which prints warnings to stderr.
void ignorePngWarning(png_structp, png_const_charp) {}

// Alpha is the top byte of each pixel word, and a single pixel below 0xFF is enough to keep the
// alpha channel for the whole picture.
bool isOpaque(const unsigned char* data, int w, int h, int stride) {
  for (int y = 0; y < h; ++y) {
    const auto* px = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x)
      if ((px[x] >> 24) != 0xFF) return false;
  }
  return true;
}

// One row of Cairo's premultiplied pixels as straight RGB or RGBA bytes.
void straightRow(const uint32_t* px, int w, bool opaque, unsigned char* out) {
  for (int x = 0; x < w; ++x) {
    const uint32_t p = px[x];
    // At full alpha the premultiplied and straight values are equal, so the colour bytes are
    // copied without a division.
    if (opaque) {
      *out++ = static_cast<unsigned char>(p >> 16);
      *out++ = static_cast<unsigned char>(p >> 8);
      *out++ = static_cast<unsigned char>(p);
      continue;
    }
    const unsigned a = p >> 24;
    // Undoes the premultiplication, with a / 2 added to round to nearest: c = 64 at a = 128 gives
    // (16320 + 64) / 128 = 128. Zero alpha gives 0 instead of a division by zero.
    auto straight = [a](unsigned c) { return static_cast<unsigned char>(a ? (c * 255 + a / 2) / a : 0); };
    *out++ = straight((p >> 16) & 0xFF);
    *out++ = straight((p >> 8) & 0xFF);
    *out++ = straight(p & 0xFF);
    *out++ = static_cast<unsigned char>(a);
  }
}

// Rows of straight RGB or RGBA bytes, written as a PNG. libpng reports a
// failure by a long jump back to the setjmp here, past everything between:
// so nothing from the setjmp on owns memory or has a destructor; the row
// buffer is the caller's, made before.
bool writeImage(png_structp png, png_infop info, const unsigned char* data, int w, int h, int stride, bool opaque,
                unsigned char* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    straightRow(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride), w, opaque, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

// The surface as a PNG file's bytes. Cairo's own writer compresses at zlib's
// default level, which takes most of a snapshot's time; screens of flat
// colour shrink nearly as well at the fastest level with the "sub" filter, in
// a fraction of the time. An opaque picture (every screen is: the window lies
// on black) drops its alpha channel.
fdn::Result<std::string> encodePng(cairo_surface_t* surface) {
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data) return fdn::makeError("the picture has no pixels to encode");
  const bool opaque = isOpaque(data, w, h, stride);
  // Must match the bytes per pixel that straightRow() writes: a row 100 pixels wide takes 300
  // bytes when opaque, otherwise 400.
  std::vector<unsigned char> row(static_cast<size_t>(w) * (opaque ? 3 : 4));
  PngSink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignorePngWarning);
  // A null info stands for either creation failing; the writing is then skipped and the error
  // below reports lack of memory.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (info) {
    png_set_write_fn(png, &sink, appendPng, nullptr);
    written = writeImage(png, info, data, w, h, stride, opaque, row.data());
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!written)
    return fdn::makeError(sink.noMemory || !info ? "no memory to encode the picture as PNG"
                                                 : "the picture could not be encoded as PNG");
  return std::move(sink.bytes);
}

// Pango's layout of text in a style; the caller unrefs it.
PangoLayout* layoutFor(cairo_t* cr, const std::string& text, const TextStyle& style, double width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, "sans-serif");
  pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // An absolute size is in the context's own units, so style.size counts points of the picture and
  // is not altered by a font resolution. Sizes below 1 are raised to 1.
  pango_font_description_set_absolute_size(font, std::max(style.size, 1.0) * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  // A positive width makes long text break into lines or end in an ellipsis, depending on
  // style.wrap. Zero leaves the text at its natural width, which measureText() relies on.
  if (width > 0) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    if (style.wrap) pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    else pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  pango_layout_set_alignment(layout, style.align == TextAlign::Center  ? PANGO_ALIGN_CENTER
                                     : style.align == TextAlign::Right ? PANGO_ALIGN_RIGHT
                                                                       : PANGO_ALIGN_LEFT);
  return layout;
}

}  // namespace

struct Painter::State {
  struct Frame {
    CGPoint origin;
    RGBA tint;
  };
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Never empty: the constructor pushes a base frame and restore() refuses to pop it, so back() is
  // valid in every method.
  std::vector<Frame> frames;
  std::string failure;  // why there is no picture; "" while there is
};

Painter::Painter(CGSize size, double scale) : size_(size), scale_(scale), state_(std::make_unique<State>()) {
  // Rounded to whole pixels and at least 1: a width of 320.5 at scale 2 gives 641 pixels, and an
  // empty size still gets a 1 x 1 surface.
  const int w = std::max(1, static_cast<int>(std::lround(size.width * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(size.height * scale)));
  state_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  state_->cr = cairo_create(state_->surface);
  // A surface or context Cairo could not make is inert: drawing on it does
  // nothing, and the picture reports why instead of its bytes.
  if (cairo_status_t st = cairo_surface_status(state_->surface); st != CAIRO_STATUS_SUCCESS)
    state_->failure = "no picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels: " +
                      cairo_status_to_string(st);
  else if (cairo_status_t st2 = cairo_status(state_->cr); st2 != CAIRO_STATUS_SUCCESS)
    state_->failure = std::string("no drawing context for the picture: ") + cairo_status_to_string(st2);
  // From here on one unit of the context is one point. Code that reads the surface's pixels
  // directly, as pixelAt() does, has to apply the scale itself.
  cairo_scale(state_->cr, scale, scale);
  state_->frames.push_back(State::Frame{CGPointZero, RGBA{0, 122 / 255.0, 1, 1}});
}

Painter::~Painter() {
  cairo_destroy(state_->cr);
  cairo_surface_destroy(state_->surface);
}

void Painter::save() {
  cairo_save(state_->cr);
  state_->frames.push_back(state_->frames.back());
}

void Painter::restore() {
  // An unmatched call is ignored. Passing it on would put the Cairo context into a lasting error
  // state, and status() would then fail for the whole picture.
  if (state_->frames.size() < 2) return;
  cairo_restore(state_->cr);
  state_->frames.pop_back();
}

// The frame's origin follows the context's translation but stays in unscaled points: moves of (10,
// 20) and (5, 0) leave it at (15, 20) until restore() brings back the saved one.
void Painter::translate(double dx, double dy) {
  cairo_translate(state_->cr, dx, dy);
  state_->frames.back().origin.x += dx;
  state_->frames.back().origin.y += dy;
}

CGPoint Painter::origin() const { return state_->frames.back().origin; }
RGBA Painter::tint() const { return state_->frames.back().tint; }
// Changes the current frame only, so the matching restore() brings the earlier tint back.
void Painter::setTint(RGBA color) { state_->frames.back().tint = color; }

void Painter::fillRect(CGRect r, RGBA color) {
  cairo_t* cr = state_->cr;
  cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  setColor(cr, color);
  cairo_fill(cr);
}

void Painter::fillRoundedRect(CGRect r, double radius, RGBA color) {
  roundedPath(state_->cr, r, radius);
  setColor(state_->cr, color);
  cairo_fill(state_->cr);
}

void Painter::strokeRoundedRect(CGRect r, double radius, double width, RGBA color) {
  roundedPath(state_->cr, r, radius);
  setColor(state_->cr, color);
  cairo_set_line_width(state_->cr, width);
  cairo_stroke(state_->cr);
}

void Painter::fillPolygon(const std::vector<CGPoint>& points, RGBA color) {
  // Fewer than three points enclose no area; the check also guards the read of points[0].
  if (points.size() < 3) return;
  cairo_t* cr = state_->cr;
  cairo_move_to(cr, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  cairo_close_path(cr);
  setColor(cr, color);
  cairo_fill(cr);
}

void Painter::strokePolyline(const std::vector<CGPoint>& points, double width, RGBA color) {
  if (points.size() < 2) return;
  cairo_t* cr = state_->cr;
  cairo_move_to(cr, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  setColor(cr, color);
  cairo_stroke(cr);
}

void Painter::fillCircle(CGPoint c, double radius, RGBA color) {
  cairo_new_sub_path(state_->cr);
  cairo_arc(state_->cr, c.x, c.y, radius, 0, 2 * std::numbers::pi);
  setColor(state_->cr, color);
  cairo_fill(state_->cr);
}

void Painter::strokeCircle(CGPoint c, double radius, double width, RGBA color) {
  strokeArc(c, radius, 0, 2 * std::numbers::pi, width, color);
}

// Angles are in radians and grow clockwise on screen, as y points down: from -pi/2 to 0 is the top
// right quarter. Cairo raises an end smaller than the start by full turns until it is not. Butt
// caps stop the stroke exactly at both angles.
void Painter::strokeArc(CGPoint c, double radius, double start, double end, double width, RGBA color) {
  cairo_t* cr = state_->cr;
  cairo_new_sub_path(cr);
  cairo_arc(cr, c.x, c.y, radius, start, end);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  setColor(cr, color);
  cairo_stroke(cr);
}

void Painter::fillWedge(CGPoint c, double radius, double start, double end, RGBA color) {
  cairo_t* cr = state_->cr;
  // Here the current point is wanted: Cairo joins the centre to the start of the arc, and closing
  // the path adds the second straight side.
  cairo_move_to(cr, c.x, c.y);
  cairo_arc(cr, c.x, c.y, radius, start, end);
  cairo_close_path(cr);
  setColor(cr, color);
  cairo_fill(cr);
}

CGSize Painter::measureText(const std::string& text, const TextStyle& style, double width) {
  // The width counts only for wrapping text. A single line is measured at its full length, not as
  // the shortened form drawText() may show.
  PangoLayout* layout = layoutFor(state_->cr, text, style, style.wrap ? width : 0);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  g_object_unref(layout);
  return CGSizeMake(static_cast<double>(w) / PANGO_SCALE, static_cast<double>(h) / PANGO_SCALE);
}

void Painter::drawText(const std::string& text, CGRect box, const TextStyle& style) {
  // A width of zero has to stop here, since layoutFor() would take it as no limit.
  if (text.empty() || box.size.width <= 0) return;
  cairo_t* cr = state_->cr;
  PangoLayout* layout = layoutFor(cr, text, style, box.size.width);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  const double height = static_cast<double>(h) / PANGO_SCALE;
  // Centres the text vertically: a height of 16 in a box of 40 starts 12 below the top. Taller
  // text sticks out equally above and below, as nothing clips it to the box. Horizontal alignment
  // comes from the layout's width.
  cairo_move_to(cr, box.origin.x, box.origin.y + (box.size.height - height) / 2);
  setColor(cr, style.color);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

void Painter::drawSymbol(const std::string& name, CGRect box, RGBA color) {
  drawSymbolGlyph(*this, name, box, color);
}

void Painter::drawPixels(const uint8_t* rgba, int width, int height, CGRect box) {
  if (!rgba || width <= 0 || height <= 0 || box.size.width <= 0 || box.size.height <= 0) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  // Cairo keeps native-endian premultiplied ARGB words.
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    const uint8_t* in = rgba + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, in += 4) {
      const uint32_t a = in[3];
      // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  // Cairo has to be told that the pixels were written behind its back before it uses the surface
  // as a source.
  cairo_surface_mark_dirty(image);
  // The smaller ratio keeps the proportions and fits the whole image: 200 x 100 in a 50 x 50 box
  // scales by 0.25 to 50 x 25, placed 12.5 below the top.
  const double fit = std::min(box.size.width / width, box.size.height / height);
  const double w = width * fit, h = height * fit;
  cairo_t* cr = state_->cr;
  // Confines the image's translation, scale and source to this call; the frame stack needs no
  // entry, as origin and tint stay the same.
  cairo_save(cr);
  cairo_translate(cr, box.origin.x + (box.size.width - w) / 2, box.origin.y + (box.size.height - h) / 2);
  cairo_scale(cr, fit, fit);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // The context is scaled by now, so the rectangle is given in image pixels and covers exactly the
  // image.
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

// The frame arrives relative to the current origin and is stored relative to the whole picture, so
// it stays valid after restore().
void Painter::addTarget(PictureTarget target) {
  target.frame.origin.x += origin().x;
  target.frame.origin.y += origin().y;
  targets_.push_back(std::move(target));
}

fdn::Status Painter::status() const {
  if (!state_->failure.empty()) return fdn::makeError(state_->failure);
  // Drawing may put the context in an error state later (no memory for a path).
  if (cairo_status_t st = cairo_status(state_->cr); st != CAIRO_STATUS_SUCCESS)
    return fdn::makeError(std::string("the picture could not be drawn: ") + cairo_status_to_string(st));
  return {};
}

fdn::Result<std::string> Painter::pngBytes() {
  if (auto st = status(); !st) return st.error();
  // Completes any drawing Cairo still holds back, so that the pixels read directly are up to date.
  cairo_surface_flush(state_->surface);
  return encodePng(state_->surface);
}

RGBA Painter::pixelAt(CGPoint point) {
  if (!state_->failure.empty()) return RGBA{0, 0, 0, 0};
  cairo_surface_flush(state_->surface);
  const int w = cairo_image_surface_get_width(state_->surface);
  const int h = cairo_image_surface_get_height(state_->surface);
  // Floor rather than a plain cast, which rounds towards zero: -0.3 becomes -1 and counts as
  // outside, where a cast would read column 0.
  const int x = static_cast<int>(std::floor(point.x * scale_));
  const int y = static_cast<int>(std::floor(point.y * scale_));
  if (x < 0 || y < 0 || x >= w || y >= h) return RGBA{0, 0, 0, 0};
  const unsigned char* row =
      cairo_image_surface_get_data(state_->surface) + y * cairo_image_surface_get_stride(state_->surface);
  uint32_t px;
  // Copied byte by byte into a word, which keeps Cairo's native byte order without reading the
  // buffer through another pointer type.
  std::copy_n(row + 4 * x, 4, reinterpret_cast<unsigned char*>(&px));
  const double a = ((px >> 24) & 0xFF) / 255.0;
  // Returns before the division by alpha below.
  if (a == 0) return RGBA{0, 0, 0, 0};
  // Cairo keeps premultiplied alpha.
  return RGBA{((px >> 16) & 0xFF) / 255.0 / a, ((px >> 8) & 0xFF) / 255.0 / a, (px & 0xFF) / 255.0 / a, a};
}

}  // namespace uikit
