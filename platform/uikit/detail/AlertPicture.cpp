/*
 * Measures, places and paints action sheets, popovers and alert boxes. Each of the three draw
 * functions first measures the header, derives the box height from it and the number of rows, and
 * then paints from back to front. Sheets and popovers share drawGroup for their rows, while alerts
 * lay out their own buttons. Rows of all three go through entryRow, which also registers the tap
 * target, so the painted row and the tappable area are the same rectangle.
 */
#include "uikit/detail/AlertPicture.h"

#include <algorithm>

#include "uikit/UIPopoverPresentationController.h"

namespace uikit::detail {
namespace {

constexpr RGBA kDim{0, 0, 0, 0.2};
constexpr RGBA kGroup{0.97, 0.97, 0.97, 1};
constexpr RGBA kRule{0.78, 0.78, 0.8, 1};
constexpr RGBA kBlue{0, 122 / 255.0, 1, 1};
constexpr RGBA kRed{1, 59 / 255.0, 48 / 255.0, 1};
constexpr RGBA kGrey{0.45, 0.45, 0.47, 1};
constexpr double kRow = 57;
constexpr double kAlertButton = 44;
constexpr double kRadius = 14;
// Serves as the arrow's length, as half the width of its base, and as the gap placePopover leaves
// between the anchor and the box.
constexpr double kArrow = 13;
constexpr double kMargin = 10;
constexpr double kPopoverWidth = 304;
constexpr double kBottomInset = 34;  // the home indicator's strip on a phone

// The disabled grey is applied last, so it wins over the destructive red.
RGBA entryColor(const AlertEntry& e) {
  RGBA c = e.destructive ? kRed : kBlue;
  if (!e.enabled) c = RGBA{0.6, 0.6, 0.6, 1};
  return c;
}

// Result of measureHeader. The height includes the padding above and below; zero means there is
// neither title nor message, and drawHeader then paints nothing.
struct Header {
  double height = 0;
  double titleHeight = 0;
};

TextStyle titleStyle(bool alert) {
  return {.size = alert ? 17.0 : 13.0, .bold = true, .color = alert ? RGBA{} : kGrey,
          .align = TextAlign::Center, .wrap = true};
}
TextStyle messageStyle(bool alert) {
  return {.size = 13, .color = alert ? RGBA{} : kGrey, .align = TextAlign::Center, .wrap = true};
}

// Text wraps 16 points in from either side. A title 20 high and a message 16 high give 18 + 20 + 4
// + 16 + 18 = 76; the gap of 4 is counted only when both have height, so the title alone gives 56.
Header measureHeader(Painter& p, const AlertContent& c, double width, bool alert) {
  Header h;
  if (c.title.empty() && c.message.empty()) return h;
  const double inner = width - 32;
  if (!c.title.empty()) h.titleHeight = p.measureText(c.title, titleStyle(alert), inner).height;
  double message = c.message.empty() ? 0 : p.measureText(c.message, messageStyle(alert), inner).height;
  h.height = 18 + h.titleHeight + (h.titleHeight > 0 && message > 0 ? 4 : 0) + message + 18;
  return h;
}

// Must get the header measured for the same content, width and alert flag, because it takes the
// title height and total from it and does not measure again.
void drawHeader(Painter& p, const AlertContent& c, CGRect box, const Header& h, bool alert) {
  if (h.height == 0) return;
  const double inner = box.size.width - 32;
  double y = box.origin.y + 18;
  if (!c.title.empty()) {
    p.drawText(c.title, CGRectMake(box.origin.x + 16, y, inner, h.titleHeight), titleStyle(alert));
    y += h.titleHeight + 4;
  }
  if (!c.message.empty()) {
    // What is left above the bottom padding. In a header of 76 with a title of 20, the message
    // starts at 42 and gets 76 - 18 - 42 = 16.
    const double rest = box.origin.y + h.height - 18 - y;
    p.drawText(c.message, CGRectMake(box.origin.x + 16, y, inner, rest), messageStyle(alert));
  }
}

void rule(Painter& p, double x, double y, double w) { p.fillRect(CGRectMake(x, y, w, 0.5), kRule); }

// One entry's row: its title, and a target for a tap.
void entryRow(Painter& p, const AlertContent& c, const AlertEntry& e, CGRect row, double size) {
  // An empty title is drawn as a space, but the target below keeps the title as given. Disabled
  // entries get a target too, carrying their enabled flag.
  p.drawText(e.title.empty() ? " " : e.title, row,
             {.size = size, .bold = e.cancel, .color = entryColor(e), .align = TextAlign::Center});
  p.addTarget(PictureTarget{c.kind, e.title, e.enabled, row});
}

// The entries that are not the cancel entry, then the cancel entry.
void split(const AlertContent& c, std::vector<AlertEntry>& main, std::vector<AlertEntry>& cancel) {
  // Entries keep their relative order within each list.
  for (const AlertEntry& e : c.entries) (e.cancel ? cancel : main).push_back(e);
}

double groupHeight(const Header& h, size_t rows) { return h.height + kRow * static_cast<double>(rows); }

// A rounded group: a header, then rows with rules between.
void drawGroup(Painter& p, const AlertContent& c, CGRect box, const Header& h,
               const std::vector<AlertEntry>& rows, RGBA fill) {
  p.fillRoundedRect(box, kRadius, fill);
  drawHeader(p, c, box, h, false);
  double y = box.origin.y + h.height;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The first row has a rule above it only when a header needs separating from it.
    if (i > 0 || h.height > 0) rule(p, box.origin.x, y, box.size.width);
    entryRow(p, c, rows[i], CGRectMake(box.origin.x, y, box.size.width, kRow), 20);
    y += kRow;
  }
}

}  // namespace

// Tries the sides in a fixed order and takes the first that is permitted and fits. For an anchor
// of 40 by 40 at (100, 100), content of 304 by 200 and an area of 768 by 1024, up is tried first:
// 140 + 13 + 200 is within 1014. The centred x of -32 is clamped to 10, so the frame starts at
// (10, 153) and the tip is at (120, 140).
PopoverPlacement placePopover(CGRect anchor, CGSize content, CGRect area, unsigned long permitted) {
  const double minX = area.origin.x + kMargin, maxX = area.origin.x + area.size.width - kMargin;
  const double minY = area.origin.y + kMargin, maxY = area.origin.y + area.size.height - kMargin;
  // Content larger than the area inside its margins is shrunk to fit, before a side is tried.
  const double w = std::min(content.width, maxX - minX), h = std::min(content.height, maxY - minY);
  const double midX = anchor.origin.x + anchor.size.width / 2, midY = anchor.origin.y + anchor.size.height / 2;
  const double top = anchor.origin.y, bottom = top + anchor.size.height;
  const double left = anchor.origin.x, right = left + anchor.size.width;
  // std::clamp requires its upper bound not to be below its lower one, which the inner max
  // ensures.
  auto clampX = [&](double x) { return std::clamp(x, minX, std::max(minX, maxX - w)); };
  auto clampY = [&](double y) { return std::clamp(y, minY, std::max(minY, maxY - h)); };
  // Keeps the whole base of the arrow on the straight part of the edge, clear of the rounded
  // corners. The bounds are in order only when that side of the popover is at least 2 * (14 + 13)
  // = 54 points long.
  auto tipX = [&](double x0) { return std::clamp(midX, x0 + kRadius + kArrow, x0 + w - kRadius - kArrow); };
  auto tipY = [&](double y0) { return std::clamp(midY, y0 + kRadius + kArrow, y0 + h - kRadius - kArrow); };
  // The direction names where the arrow points, so an up arrow belongs to a popover below its
  // anchor.
  if ((permitted & UIPopoverArrowDirectionUp) && bottom + kArrow + h <= maxY) {
    const double x = clampX(midX - w / 2);
    return {CGRectMake(x, bottom + kArrow, w, h), UIPopoverArrowDirectionUp, CGPointMake(tipX(x), bottom)};
  }
  if ((permitted & UIPopoverArrowDirectionDown) && top - kArrow - h >= minY) {
    const double x = clampX(midX - w / 2);
    return {CGRectMake(x, top - kArrow - h, w, h), UIPopoverArrowDirectionDown, CGPointMake(tipX(x), top)};
  }
  if ((permitted & UIPopoverArrowDirectionLeft) && right + kArrow + w <= maxX) {
    const double y = clampY(midY - h / 2);
    return {CGRectMake(right + kArrow, y, w, h), UIPopoverArrowDirectionLeft, CGPointMake(right, tipY(y))};
  }
  if ((permitted & UIPopoverArrowDirectionRight) && left - kArrow - w >= minX) {
    const double y = clampY(midY - h / 2);
    return {CGRectMake(left - kArrow - w, y, w, h), UIPopoverArrowDirectionRight, CGPointMake(left, tipY(y))};
  }
  // Centred on the anchor, then pushed back inside the margins, so it may overlap the anchor.
  return {CGRectMake(clampX(midX - w / 2), clampY(midY - h / 2), w, h), 0, CGPointMake(midX, midY)};
}

// Builds upward from the bottom inset. With bounds 568 high, bottom starts at 534, one cancel box
// takes 477 to 534, and the main group then ends at 469, after a gap of 8.
void drawActionSheet(Painter& p, CGRect bounds, const AlertContent& c) {
  p.fillRect(bounds, kDim);
  std::vector<AlertEntry> main, cancel;
  split(c, main, cancel);
  const double x = bounds.origin.x + 8, w = bounds.size.width - 16;
  double bottom = bounds.origin.y + bounds.size.height - kBottomInset;
  for (const AlertEntry& e : cancel) {
    const CGRect box = CGRectMake(x, bottom - kRow, w, kRow);
    p.fillRoundedRect(box, kRadius, RGBA{1, 1, 1, 1});
    entryRow(p, c, e, box, 20);
    bottom -= kRow + 8;
  }
  const Header h = measureHeader(p, c, w, false);
  const double height = groupHeight(h, main.size());
  if (height > 0) drawGroup(p, c, CGRectMake(x, bottom - height, w, height), h, main, kGroup);
}

void drawPopoverSheet(Painter& p, CGRect bounds, CGRect anchor, unsigned long permitted, const AlertContent& c) {
  const Header h = measureHeader(p, c, kPopoverWidth, false);
  // The cancel entry closes the popover too, as the last row.
  std::vector<AlertEntry> main, cancel;
  split(c, main, cancel);
  main.insert(main.end(), cancel.begin(), cancel.end());
  // The minimum of one row leaves a popover without header or entries 57 high, enough for the 54
  // that a side arrow needs before any shrinking to the area.
  const double height = std::max(groupHeight(h, main.size()), kRow);
  const PopoverPlacement place = placePopover(anchor, CGSizeMake(kPopoverWidth, height), bounds, permitted);
  const CGRect f = place.frame;
  const RGBA fill{1, 1, 1, 1};
  // A faint outline: a box one point larger on each side, which the group's own fill later covers
  // except for its rim.
  p.fillRoundedRect(CGRectMake(f.origin.x - 1, f.origin.y - 1, f.size.width + 2, f.size.height + 2), kRadius + 1,
                    RGBA{0, 0, 0, 0.18});
  const CGPoint t = place.tip;
  switch (place.arrow) {
    case UIPopoverArrowDirectionUp:
      // The base reaches one point past the gap into the box, so that the arrow covers the outline
      // where the two meet.
      p.fillPolygon({t, {t.x + kArrow, t.y + kArrow + 1}, {t.x - kArrow, t.y + kArrow + 1}}, fill);
      break;
    case UIPopoverArrowDirectionDown:
      p.fillPolygon({t, {t.x + kArrow, t.y - kArrow - 1}, {t.x - kArrow, t.y - kArrow - 1}}, fill);
      break;
    case UIPopoverArrowDirectionLeft:
      p.fillPolygon({t, {t.x + kArrow + 1, t.y - kArrow}, {t.x + kArrow + 1, t.y + kArrow}}, fill);
      break;
    case UIPopoverArrowDirectionRight:
      p.fillPolygon({t, {t.x - kArrow - 1, t.y - kArrow}, {t.x - kArrow - 1, t.y + kArrow}}, fill);
      break;
    default: break;
  }
  drawGroup(p, c, f, h, main, fill);
}

void drawAlertBox(Painter& p, CGRect bounds, const AlertContent& c) {
  p.fillRect(bounds, kDim);
  constexpr double w = 270;
  const Header h = measureHeader(p, c, w, true);
  const bool sideBySide = c.entries.size() == 2;
  // Exactly two entries share one row of 44; any other number is stacked, so three take 132.
  const double buttons = c.entries.empty() ? 0 : kAlertButton * (sideBySide ? 1 : static_cast<double>(c.entries.size()));
  const double height = std::max(h.height + buttons, 44.0);
  const CGRect box = CGRectMake(bounds.origin.x + (bounds.size.width - w) / 2,
                                bounds.origin.y + (bounds.size.height - height) / 2, w, height);
  p.fillRoundedRect(box, kRadius, kGroup);
  drawHeader(p, c, box, h, true);
  double y = box.origin.y + h.height;
  if (c.entries.empty()) return;
  rule(p, box.origin.x, y, w);
  if (sideBySide) {
    p.fillRect(CGRectMake(box.origin.x + w / 2, y, 0.5, kAlertButton), kRule);
    for (size_t i = 0; i < 2; ++i)
      entryRow(p, c, c.entries[i], CGRectMake(box.origin.x + w / 2 * static_cast<double>(i), y, w / 2, kAlertButton), 17);
    return;
  }
  for (size_t i = 0; i < c.entries.size(); ++i) {
    // The rule above the first button has already been drawn, under the header.
    if (i > 0) rule(p, box.origin.x, y, w);
    entryRow(p, c, c.entries[i], CGRectMake(box.origin.x, y, w, kAlertButton), 17);
    y += kAlertButton;
  }
}

}  // namespace uikit::detail
