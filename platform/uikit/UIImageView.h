// UIImageView: a view showing an image. On the text screen: "[image NAME]" for
// a symbol, nothing for a picture; in the picture, the symbol's glyph fitted
// into the bounds in the tint colour, or the picture fitted into them whole,
// centred, keeping its proportions.
#pragma once

#include "uikit/UIImage.h"
#include "uikit/UIView.h"

class UIImageView : public UIView {
  RT_DECLARE_CLASS(UIImageView, UIView)
 public:
  using UIView::UIView;
  UIImageView() = default;
  explicit UIImageView(UIImage* image);
  static Ref<UIImageView> initWithImage(UIImage* image);

  Ref<UIImage> image() { return msg<UIImage*>(this, "image"); }
  void setImage(UIImage* image) { msg<void>(this, "setImage:", image); }

  void drawInPicture(uikit::Painter& painter) override;

 private:
  Ref<UIImage> imageImpl() const { return image_; }
  void setImageImpl(id image);
  Ref<NSString> screenTextImpl() const;

  Ref<UIImage> image_;
};
