/*
 * Holds a label's text and style and draws them. Font and colour stay null until set, and their
 * getters supply the defaults, so drawing goes through the getters and not the fields.
 */
#include "uikit/UILabel.h"

#include "foundation/NSString.h"
#include "uikit/Painter.h"

RT_DEFINE_CLASS(UILabel) {
  b.method<&UILabel::textImpl>("text");
  b.method<&UILabel::setTextImpl>("setText:");
  b.method<&UILabel::screenTextImpl>("screenText");
  b.method<&UILabel::fontImpl>("font");
  b.method<&UILabel::setFontImpl>("setFont:");
  b.method<&UILabel::textColorImpl>("textColor");
  b.method<&UILabel::setTextColorImpl>("setTextColor:");
  b.method<&UILabel::textAlignmentImpl>("textAlignment");
  b.method<&UILabel::setTextAlignmentImpl>("setTextAlignment:");
}

// Stores its own copy, so the label does not share the caller's string object. Nil clears the
// text, and layout is requested in either case.
void UILabel::setTextImpl(id text) {
  auto* s = kindCast<NSString>(text);
  text_ = s ? make<NSString>(s->str()) : nullptr;
  setNeedsLayout();
}

Ref<NSString> UILabel::screenTextImpl() const { return ns(text_ ? text_->str() : ""); }

// The default is made for each call and not stored, so setting nil later brings it back.
Ref<UIFont> UILabel::fontImpl() const { return font_ ? font_ : UIFont::systemFontOfSize(17); }
Ref<UIColor> UILabel::textColorImpl() const { return textColor_ ? textColor_ : UIColor::blackColor(); }

void UILabel::drawInPicture(uikit::Painter& painter) {
  if (isHidden()) return;
  drawBackgroundInPicture(painter);
  const std::string& text = textOf(this->text());
  // Only the text is skipped when empty; the background and the subviews are still drawn.
  if (!text.empty()) {
    Ref<UIFont> f = font();
    const long a = textAlignment();
    // The fallbacks match the defaults, as a plain RGBA{} is opaque black. An alignment other than
    // centre or right is drawn as left.
    uikit::TextStyle style{.size = f ? f->pointSize() : 17,
                           .bold = f && f->isBold(),
                           .color = textColor() ? textColor()->rgba() : uikit::RGBA{},
                           .align = a == NSTextAlignmentCenter  ? uikit::TextAlign::Center
                                    : a == NSTextAlignmentRight ? uikit::TextAlign::Right
                                                                : uikit::TextAlign::Left};
    painter.drawText(text, bounds(), style);
  }
  drawSubviewsInPicture(painter);
}
