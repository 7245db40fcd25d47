#include "uikit/UIButton.h"

#include "foundation/NSString.h"

RT_DEFINE_CLASS(UIButton) {
  b.method<&UIButton::setTitleImpl>("setTitle:forState:");
  b.method<&UIButton::titleForStateImpl>("titleForState:");
  b.method<&UIButton::currentTitleImpl>("currentTitle");
  b.method<&UIButton::screenTextImpl>("screenText");
}

void UIButton::setTitleImpl(id title, unsigned long state) {
  auto* text = kindCast<NSString>(title);
  if (text) titles_[state] = make<NSString>(text->str());  // copied, as the platform does
  else titles_.erase(state);
}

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
