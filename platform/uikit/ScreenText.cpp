/*
 * Lays out collected lines and boxes as framed text of fixed column width. Views feed a
 * ScreenBuilder, which only stores what it gets; render() then wraps, pads and frames it, the
 * plain lines first and the boxes below in the order added. Widths are counted in terminal
 * columns, not bytes, by decoding UTF-8 and giving each code point 0, 1 or 2 columns. Square boxes
 * are first rebuilt as ordinary boxes with their padding already in place.
 */
#include "uikit/ScreenText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace uikit {
namespace {

constexpr size_t kFrameInner = kScreenColumns - 4;  // "| " + text + " |"
constexpr size_t kSheetInner = 46;

// One code point from the front of s (invalid bytes count as one column each).
uint32_t nextCodePoint(std::string_view& s) {
  auto c = static_cast<unsigned char>(s.front());
  // The lead byte gives the length, and a sequence cut off by the end of s falls back to one byte.
  // The bytes C3 A9 give 3 << 6 | 0x29, which is E9. s must not be empty.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (len > s.size()) len = 1;
  uint32_t cp = len == 1 ? c : (c & (0x7F >> len));
  for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  s.remove_prefix(len);
  return cp;
}

bool isWide(uint32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
         (cp >= 0x20000 && cp <= 0x3FFFD);
}

size_t codePointWidth(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  if (cp >= 0x300 && cp <= 0x36F) return 0;  // combining marks
  return isWide(cp) ? 2 : 1;
}

// The longest prefix of s that fits in `width` columns (at least one code point).
size_t fittingPrefix(std::string_view s, size_t width) {
  std::string_view rest = s;
  size_t used = 0;
  while (!rest.empty()) {
    std::string_view before = rest;
    size_t w = codePointWidth(nextCodePoint(rest));
    // The test on used lets one wide character through even when width is 1, so that wrapText
    // moves forward on each turn.
    if (used + w > width && used > 0) return s.size() - before.size();
    used += w;
  }
  return s.size();
}

std::string padded(const std::string& text, size_t width) {
  size_t w = displayWidth(text);
  return w >= width ? text : text + std::string(width - w, ' ');
}

void drawFrame(std::string& out, size_t indent, size_t inner,
               const std::vector<std::vector<std::string>>& sections) {
  const std::string margin(indent, ' ');
  const std::string rule = margin + "+" + std::string(inner + 2, '-') + "+\n";
  out += rule;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += rule;
    for (const std::string& text : sections[i])
      for (const std::string& line : wrapText(text, inner))
        out += margin + "| " + padded(line, inner) + " |\n";
  }
  out += rule;
}

size_t innerWidthOf(const ScreenBox& box) {
  // 0 becomes 46, and wider requests stop at 56 so that the frame fits in 60 columns.
  return std::min(box.innerWidth ? box.innerWidth : kSheetInner, kFrameInner);
}

// A square box: as narrow as its widest line, lines centred, and padded with
// blank lines until it is half as tall as it is wide (a terminal's cells are
// about twice as tall as they are wide).
ScreenBox squared(const ScreenBox& box) {
  size_t inner = 12;
  for (const auto& section : box.sections)
    for (const std::string& text : section)
      for (const std::string& line : wrapText(text, kFrameInner)) inner = std::max(inner, displayWidth(line));
  inner = std::min(inner, kFrameInner);
  ScreenBox out;
  out.innerWidth = inner;
  size_t height = box.sections.size() + 1;  // the rules
  for (const auto& section : box.sections) {
    std::vector<std::string> lines;
    for (const std::string& text : section)
      for (const std::string& line : wrapText(text, inner))
        lines.push_back(std::string((inner - displayWidth(line)) / 2, ' ') + line);
    height += lines.size();
    out.sections.push_back(std::move(lines));
  }
  // front() and back() below need at least one section.
  if (out.sections.empty()) return out;
  // Blank lines go alternately above and below. With one line and inner 12 the height starts at 3
  // (two rules, one line) and the target is 8, so three go above and two below.
  for (size_t target = (inner + 4) / 2; height < target; ++height) {
    auto& grow = height % 2 ? out.sections.front() : out.sections.back();
    if (height % 2) grow.insert(grow.begin(), "");
    else grow.emplace_back();
  }
  return out;
}

}  // namespace

size_t displayWidth(std::string_view utf8) {
  size_t w = 0;
  while (!utf8.empty()) w += codePointWidth(nextCodePoint(utf8));
  return w;
}

std::vector<std::string> wrapText(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  width = std::max<size_t>(width, 1);
  while (true) {
    size_t nl = text.find('\n');
    std::string_view para = text.substr(0, nl);
    // Runs at least once, so that an empty paragraph still gives an empty line; the blank padding
    // lines of squared() depend on it.
    do {
      size_t cut = fittingPrefix(para, width);
      if (cut < para.size()) {
        // Looking one byte past the cut finds a space just after a word that fits: "hello world"
        // breaks after "hello" at width 5 as well as at width 8. Without a usable space the word
        // itself is cut.
        size_t space = para.substr(0, cut + 1).rfind(' ');
        if (space != std::string_view::npos && space > 0) cut = space;
      }
      std::string_view line = para.substr(0, cut);
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      lines.emplace_back(line);
      para.remove_prefix(cut);
      while (!para.empty() && para.front() == ' ') para.remove_prefix(1);
    } while (!para.empty());
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string progressBar(double fraction, size_t width) {
  if (!(fraction > 0)) fraction = 0;  // NaN too
  fraction = std::min(fraction, 1.0);
  size_t inner = width > 2 ? width - 2 : 0;
  // Rounds down: with width 22, a fraction of 0.99 fills 19 of the 20 cells.
  auto filled = static_cast<size_t>(std::floor(fraction * static_cast<double>(inner)));
  return "[" + std::string(filled, '#') + std::string(inner - filled, '.') + "]";
}

void ScreenBuilder::addText(std::string_view text) {
  while (true) {
    size_t nl = text.find('\n');
    lines_.emplace_back(text.substr(0, nl));
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

void ScreenBuilder::addBox(ScreenBox box) { boxes_.push_back(std::move(box)); }

void ScreenBuilder::coverAll() {
  lines_.clear();
  boxes_.clear();
}

std::string ScreenBuilder::render() const {
  std::string out;
  std::vector<std::string> body = lines_;
  // An empty line keeps the frame open when no view has added text.
  if (body.empty()) body.emplace_back();
  drawFrame(out, 0, kFrameInner, {body});
  for (const ScreenBox& box : boxes_) {
    const ScreenBox drawn = box.square ? squared(box) : box;
    size_t inner = innerWidthOf(drawn);
    // A sheet of inner width 46 is 50 columns wide, so its margin is (60 - 50) / 2 = 5.
    drawFrame(out, (kScreenColumns - (inner + 4)) / 2, inner, drawn.sections);
  }
  return out;
}

}  // namespace uikit
