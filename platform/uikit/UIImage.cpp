/*
 * Makes images of two kinds, by symbol name or from pixels, and returns nil when the name or the
 * size is not valid.
 */
#include "uikit/UIImage.h"

#include "foundation/NSString.h"

RT_DEFINE_CLASS(UIImage) {}

Ref<UIImage> UIImage::systemImageNamed(NSString* name) {
  return name ? systemImageNamed(name->str()) : nullptr;
}

Ref<UIImage> UIImage::systemImageNamed(const std::string& name) {
  if (!uikit::isSystemSymbolName(name)) return nullptr;
  return make<UIImage>(name);
}

Ref<UIImage> UIImage::imageWithPixels(int width, int height, std::vector<uint8_t> rgba) {
  // Widened before multiplying so that the product is not computed in int; a 2 x 2 picture needs
  // exactly 16 bytes.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return nullptr;
  auto image = make<UIImage>();
  image->pixels_ = std::make_shared<const Pixels>(Pixels{width, height, std::move(rgba)});
  return image;
}
