// UIImage: an image; here, one of the system's symbol images, known by name.
//
// systemImageNamed: gives nil for a name the system has no symbol for, as the
// platform does; the known names are in SystemSymbols.cpp.
#pragma once

#include <string>

#include "foundation/NSString.h"
#include "runtime/ClassDef.h"

class UIImage : public NSObject {
  RT_DECLARE_CLASS(UIImage, NSObject)
 public:
  UIImage() = default;
  explicit UIImage(std::string symbolName) : symbolName_(std::move(symbolName)) {}
  static Ref<UIImage> systemImageNamed(NSString* name);
  static Ref<UIImage> systemImageNamed(const std::string& name);

  // The symbol's name ("checkmark.seal.fill").
  const std::string& symbolName() const { return symbolName_; }

 private:
  std::string symbolName_;
};

namespace uikit {
// Whether the system has a symbol image of that name.
bool isSystemSymbolName(const std::string& name);
}  // namespace uikit
