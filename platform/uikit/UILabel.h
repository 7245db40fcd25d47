// UILabel: a view showing one text (nil shows nothing). Main thread only.
#pragma once

#include "uikit/UIView.h"

class UILabel : public UIView {
  RT_DECLARE_CLASS(UILabel, UIView)
 public:
  using UIView::UIView;

  Ref<NSString> text() { return msg<NSString*>(this, "text"); }
  void setText(NSString* text) { msg<void>(this, "setText:", text); }

 private:
  Ref<NSString> textImpl() const { return text_; }
  void setTextImpl(id text);
  Ref<NSString> screenTextImpl() const;

  Ref<NSString> text_;
};
