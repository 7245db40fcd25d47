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
