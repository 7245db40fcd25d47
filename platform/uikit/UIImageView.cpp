#include "uikit/UIImageView.h"

#include "foundation/NSString.h"
#include "uikit/Painter.h"
#include "uikit/UIImage.h"

RT_DEFINE_CLASS(UIImageView) {
  b.method<&UIImageView::imageImpl>("image");
  b.method<&UIImageView::setImageImpl>("setImage:");
  b.method<&UIImageView::screenTextImpl>("screenText");
}

// The view takes the image's size; symbol images are drawn at 37 points.
UIImageView::UIImageView(UIImage* image)
    : UIView(image ? CGRectMake(0, 0, 37, 37) : CGRectZero), image_(image) {}

Ref<UIImageView> UIImageView::initWithImage(UIImage* image) { return make<UIImageView>(image); }

void UIImageView::setImageImpl(id image) { image_ = kindCast<UIImage>(image); }

// A picture is left off the text screen: it says nothing a line of text could.
Ref<NSString> UIImageView::screenTextImpl() const {
  return ns(image_ && !image_->pixels() ? "[image " + image_->symbolName() + "]" : "");
}

void UIImageView::drawInPicture(uikit::Painter& painter) {
  if (isHidden()) return;
  drawBackgroundInPicture(painter);
  if (Ref<UIImage> shown = image()) {
    if (const UIImage::Pixels* px = shown->pixels())
      painter.drawPixels(px->rgba.data(), px->width, px->height, bounds());
    else
      painter.drawSymbol(shown->symbolName(), bounds(), painter.tint());
  }
  drawSubviewsInPicture(painter);
}
