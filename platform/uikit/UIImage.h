// UIImage: an image; one of the system's symbol images, known by name, or a
// picture of pixels (a frame of a video, say).
//
// systemImageNamed: gives nil for a name the system has no symbol for, as the
// platform does; the known names are in SystemSymbols.cpp.
//
//   auto frame = UIImage::imageWithPixels(width, height, std::move(rgba));   // straight RGBA rows
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NSString.h"
#include "runtime/ClassDef.h"

class UIImage : public NSObject {
  RT_DECLARE_CLASS(UIImage, NSObject)
 public:
  UIImage() = default;
  explicit UIImage(std::string symbolName) : symbolName_(std::move(symbolName)) {}
  static Ref<UIImage> systemImageNamed(NSString* name);
  static Ref<UIImage> systemImageNamed(const std::string& name);

  // A picture of width x height pixels, 4 bytes each (red, green, blue,
  // alpha, not premultiplied), row after row; nil when the bytes do not fit.
  struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
  };
  static Ref<UIImage> imageWithPixels(int width, int height, std::vector<uint8_t> rgba);

  // The symbol's name ("checkmark.seal.fill"); "" for a picture.
  const std::string& symbolName() const { return symbolName_; }
  // The picture's pixels; nil for a symbol.
  const Pixels* pixels() const { return pixels_.get(); }

 private:
  std::string symbolName_;
  std::shared_ptr<const Pixels> pixels_;
};

namespace uikit {
// Whether the system has a symbol image of that name.
bool isSystemSymbolName(const std::string& name);
}  // namespace uikit
