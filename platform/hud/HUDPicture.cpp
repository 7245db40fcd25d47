// The progress overlay in the picture of the screen: a light rounded box in
// the middle of the view it covers, holding the indicator (a spinner, a ring,
// a pie, a bar, or the custom view), the main and details labels, and a
// progress bar while a progress object is attached.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/NSString.h"
#include "hud/HUDView.h"
#include "uikit/Painter.h"

namespace {

using uikit::RGBA;

constexpr RGBA kBezel{0.9, 0.9, 0.9, 0.97};
constexpr RGBA kContent{0.2, 0.2, 0.2, 1};
constexpr RGBA kTrack{0.2, 0.2, 0.2, 0.2};
// The margin counts on both sides of the content, so it adds 40 to the box's width and to its
// height.
constexpr double kMargin = 20;
constexpr double kSpacing = 8;
constexpr double kIndicator = 37;
constexpr double kBarWidth = 120;
constexpr double kPi = std::numbers::pi;

// Draws twelve spokes 30 degrees apart, the first at -pi/2, each running from 9 to 17 points off
// the centre. Opacity climbs from 0.25 at the first spoke to 1 at the last, which gives a still
// picture the look of turning.
void spinner(uikit::Painter& p, CGPoint c) {
  for (int i = 0; i < 12; ++i) {
    const double t = -kPi / 2 + i * kPi / 6;
    RGBA spoke = kContent;
    spoke.a = 0.25 + 0.75 * i / 11.0;
    p.strokePolyline({CGPointMake(c.x + 9 * std::cos(t), c.y + 9 * std::sin(t)),
                      CGPointMake(c.x + 17 * std::cos(t), c.y + 17 * std::sin(t))},
                     3, spoke);
  }
}

// The fraction must lie in 0 to 1, as HUDView::progress() delivers it; a larger one would run past
// the track. At 0 only the track is drawn.
void bar(uikit::Painter& p, CGRect r, double fraction) {
  p.fillRoundedRect(r, r.size.height / 2, kTrack);
  CGRect done = r;
  done.size.width = r.size.width * fraction;
  if (done.size.width > 0) p.fillRoundedRect(done, r.size.height / 2, kContent);
}

// One row of the box. Rows are gathered and measured first and drawn in a second pass, because the
// box has to be painted beneath them and its size depends on all of them. Only labels use text and
// style.
struct Item {
  enum Kind { Indicator, Label, Bar } kind;
  CGSize size;
  std::string text;
  uikit::TextStyle style;
};

}  // namespace

void HUDView::drawInPicture(uikit::Painter& painter) {
  if (isHidden()) return;
  drawBackgroundInPicture(painter);
  const long mode = indicatorMode();
  const double fraction = progress();
  std::vector<Item> items;
  // A missing or hidden custom view gets no row at all, since the last branch leaves its mode out
  // too. The drawing loop relies on this when it uses customView_ without a check.
  if (mode == HUDIndicatorCustomView && customView_ && !customView_->isHidden())
    items.push_back({Item::Indicator, customView_->bounds().size, "", {}});
  else if (mode == HUDIndicatorBar) items.push_back({Item::Bar, CGSizeMake(kBarWidth, 10), "", {}});
  else if (mode != HUDIndicatorTextOnly && mode != HUDIndicatorCustomView)
    items.push_back({Item::Indicator, CGSizeMake(kIndicator, kIndicator), "", {}});
  // In a view 320 wide, text gets at most 240; with the margins the box is then 280 wide and 20
  // stay free on either side.
  const double maxText = bounds().size.width - 4 * kMargin;
  for (auto [label, style] : {std::pair{mainLabel(), uikit::TextStyle{.size = 16, .bold = true}},
                              std::pair{detailsLabel(), uikit::TextStyle{.size = 12, .bold = true}}}) {
    if (!label || label->isHidden()) continue;
    const std::string& text = textOf(label->text());
    if (text.empty()) continue;
    style.color = kContent;
    style.align = uikit::TextAlign::Center;
    style.wrap = true;
    CGSize s = painter.measureText(text, style, maxText);
    // The measured width can exceed the limit, for example with a word that cannot be broken, so
    // it is capped before it widens the box.
    s.width = std::min(s.width, maxText);
    items.push_back({Item::Label, s, text, style});
  }
  // In bar mode the indicator row already shows this fraction, so a second bar would only repeat
  // it.
  if (progressObject() && mode != HUDIndicatorBar) items.push_back({Item::Bar, CGSizeMake(kBarWidth, 6), "", {}});

  double w = 0, h = 0;
  for (const Item& item : items) {
    w = std::max(w, item.size.width);
    // The gap is added only once there is height above it. A spinner of 37 and a label of 20 give
    // 37 + 8 + 20 = 65, and 105 with the margins.
    h += item.size.height + (h > 0 ? kSpacing : 0);
  }
  w += 2 * kMargin;
  h += 2 * kMargin;
  if (isSquare()) w = h = std::max(w, h);
  const CGRect b = bounds();
  const CGRect box = CGRectMake(b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h);
  painter.fillRoundedRect(box, 5, kBezel);

  // The height is summed again without margins because a square box may be taller than its rows
  // need. With a content height of 65 in a box 200 high, the rows start 67.5 below its top instead
  // of 20.
  double contentHeight = 0;
  for (const Item& item : items) contentHeight += item.size.height + (contentHeight > 0 ? kSpacing : 0);
  double y = box.origin.y + (h - contentHeight) / 2;
  const double midX = box.origin.x + w / 2;
  for (const Item& item : items) {
    const CGRect r = CGRectMake(midX - item.size.width / 2, y, item.size.width, item.size.height);
    const CGPoint c = CGPointMake(midX, y + item.size.height / 2);
    switch (item.kind) {
      case Item::Label: painter.drawText(item.text, r, item.style); break;
      case Item::Bar: bar(painter, r, fraction); break;
      case Item::Indicator:
        if (mode == HUDIndicatorCustomView) {
          // The custom view draws from its own origin, so the origin moves to the row's corner.
          // The save and restore keep that shift and the tint from reaching the rows drawn after
          // it.
          painter.save();
          painter.setTint(kContent);
          painter.translate(r.origin.x, r.origin.y);
          customView_->drawInPicture(painter);
          painter.restore();
        } else if (mode == HUDIndicatorSpinner) {
          spinner(painter, c);
        } else if (mode == HUDIndicatorRing) {
          painter.strokeCircle(c, 16, 3, kTrack);
          // The arc starts at -pi/2 and a full turn is 2 pi, so a fraction of 0.25 ends at angle
          // 0, a quarter of the way round.
          if (fraction > 0) painter.strokeArc(c, 16, -kPi / 2, -kPi / 2 + 2 * kPi * fraction, 3, kContent);
        } else {
          // Only the pie mode is left here, as bar mode makes a Bar row and text-only mode makes
          // none. The wedge's radius of 14 leaves a gap inside the outline at 17.
          painter.strokeCircle(c, 17, 2, kContent);
          if (fraction > 0) painter.fillWedge(c, 14, -kPi / 2, -kPi / 2 + 2 * kPi * fraction, kContent);
        }
        break;
    }
    y += item.size.height + kSpacing;
  }
}
