#include "uikit/UILabel.h"

#include "foundation/NSString.h"

RT_DEFINE_CLASS(UILabel) {
  b.method<&UILabel::textImpl>("text");
  b.method<&UILabel::setTextImpl>("setText:");
  b.method<&UILabel::screenTextImpl>("screenText");
}

void UILabel::setTextImpl(id text) {
  auto* s = kindCast<NSString>(text);
  text_ = s ? make<NSString>(s->str()) : nullptr;
  setNeedsLayout();
}

Ref<NSString> UILabel::screenTextImpl() const { return ns(text_ ? text_->str() : ""); }
