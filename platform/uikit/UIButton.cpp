/*
 * Keeps a button's titles in a map keyed by control state and draws the one that applies now.
 * setTitle fills the map, and currentTitle looks it up with the flags from UIControl's state. Both
 * the text screen and the picture start from currentTitle.
 */
#include "uikit/UIButton.h"

#include <algorithm>

#include "foundation/NSString.h"
#include "uikit/Painter.h"

RT_DEFINE_CLASS(UIButton) {
  b.method<&UIButton::setTitleImpl>("setTitle:forState:");
  b.method<&UIButton::titleForStateImpl>("titleForState:");
  b.method<&UIButton::currentTitleImpl>("currentTitle");
  b.method<&UIButton::screenTextImpl>("screenText");
}

// A nil title removes the entry, so the normal title shows again for that state. An empty string
// is stored, and so hides the normal title.
void UIButton::setTitleImpl(id title, unsigned long state) {
  auto* text = kindCast<NSString>(title);
  if (text) titles_[state] = make<NSString>(text->str());  // copied, as the platform does
  else titles_.erase(state);
}

// The match is on the whole set of flags: a button both highlighted (1) and selected (4) looks up
// 5, then falls back to the normal title, not to the selected one.
Ref<NSString> UIButton::titleForStateImpl(unsigned long state) const {
  auto it = titles_.find(state);
  if (it == titles_.end()) it = titles_.find(UIControlStateNormal);
  return it == titles_.end() ? nullptr : it->second;
}

Ref<NSString> UIButton::currentTitleImpl() { return titleForState(state()); }

Ref<NSString> UIButton::screenTextImpl() {
  Ref<NSString> title = currentTitle();
  return ns(title && !title->str().empty() ? "[" + title->str() + "]" : "");
}

void UIButton::drawInPicture(uikit::Painter& painter) {
  if (isHidden()) return;
  drawBackgroundInPicture(painter);
  const std::string& title = textOf(currentTitle());
  uikit::RGBA color = painter.tint();
  if (!isEnabled()) color.a *= 0.35;
  // A title too wide for the button shrinks, down to 9 points, before it is cut.
  uikit::TextStyle style{.size = 15, .bold = isSelected(), .color = color, .align = uikit::TextAlign::Center};
  const double room = bounds().size.width - 4;
  if (!title.empty() && room > 0) {
    const double wide = painter.measureText(title, style).width;
    // With 90 points of room, a title measuring 120 at size 15 is drawn at 15 * 90 / 120 = 11.25;
    // one measuring 200 would need 6.75 and stops at 9.
    if (wide > room) style.size = std::max(9.0, style.size * room / wide);
  }
  painter.drawText(title, bounds(), style);
  drawSubviewsInPicture(painter);
}
