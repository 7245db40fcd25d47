// UILabel: a view showing one text (nil shows nothing) on one line, in a font
// (the system font of 17 points unless set), a colour (black) and an alignment
// (left), centred vertically in its bounds. Main thread only.
#pragma once

#include "uikit/UIColor.h"
#include "uikit/UIView.h"

inline constexpr long NSTextAlignmentLeft = 0;
inline constexpr long NSTextAlignmentCenter = 1;
inline constexpr long NSTextAlignmentRight = 2;

class UILabel : public UIView {
  RT_DECLARE_CLASS(UILabel, UIView)
 public:
  using UIView::UIView;

  Ref<NSString> text() { return msg<NSString*>(this, "text"); }
  void setText(NSString* text) { msg<void>(this, "setText:", text); }
  Ref<UIFont> font() { return msg<UIFont*>(this, "font"); }
  void setFont(UIFont* font) { msg<void>(this, "setFont:", font); }
  Ref<UIColor> textColor() { return msg<UIColor*>(this, "textColor"); }
  void setTextColor(UIColor* color) { msg<void>(this, "setTextColor:", color); }
  long textAlignment() { return msg<long>(this, "textAlignment"); }
  void setTextAlignment(long alignment) { msg<void>(this, "setTextAlignment:", alignment); }

  void drawInPicture(uikit::Painter& painter) override;

 private:
  Ref<NSString> textImpl() const { return text_; }
  void setTextImpl(id text);
  Ref<NSString> screenTextImpl() const;
  Ref<UIFont> fontImpl() const;
  void setFontImpl(id font) { font_ = kindCast<UIFont>(font); }
  Ref<UIColor> textColorImpl() const;
  void setTextColorImpl(id color) { textColor_ = kindCast<UIColor>(color); }
  long textAlignmentImpl() const { return alignment_; }
  void setTextAlignmentImpl(long alignment) { alignment_ = alignment; }

  Ref<NSString> text_;
  Ref<UIFont> font_;
  Ref<UIColor> textColor_;
  long alignment_ = NSTextAlignmentLeft;
};
