// The model the home screen hands to its tab bar: a YTIPivotBarRenderer whose
// `itemsArray` lists one YTIPivotBarSupportedRenderers per tab. Each entry
// carries either a regular item renderer (`pivotBarItemRenderer`) or an
// icon-only one (`pivotBarIconOnlyItemRenderer`); the other answers nil. Both
// kinds answer `pivotIdentifier`.
//
//   auto renderer = make<YTIPivotBarRenderer>();
//   renderer->items()->addObject(YTIPivotBarSupportedRenderers::item("FEhome", "Home"));
//   msg<void>(tabBar, "setRenderer:", renderer);
//
// Main thread only, like the tab bar that reads it.
#pragma once

#include <string>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"

// A tab shown with its title.
class HostPivotItemRenderer : public NSObject {
  RT_DECLARE_CLASS(HostPivotItemRenderer, NSObject)
 public:
  HostPivotItemRenderer() = default;
  HostPivotItemRenderer(std::string identifier, std::string title)
      : identifier_(ns(identifier)), title_(ns(title)) {}

 private:
  Ref<NSString> pivotIdentifierImpl() const { return identifier_; }
  Ref<NSString> titleImpl() const { return title_; }

  Ref<NSString> identifier_ = ns("");
  Ref<NSString> title_ = ns("");
};

// A tab shown as an icon; its title is the icon's text form.
class HostPivotIconOnlyRenderer : public NSObject {
  RT_DECLARE_CLASS(HostPivotIconOnlyRenderer, NSObject)
 public:
  HostPivotIconOnlyRenderer() = default;
  HostPivotIconOnlyRenderer(std::string identifier, std::string icon)
      : identifier_(ns(identifier)), icon_(ns(icon)) {}

 private:
  Ref<NSString> pivotIdentifierImpl() const { return identifier_; }
  Ref<NSString> iconImpl() const { return icon_; }

  Ref<NSString> identifier_ = ns("");
  Ref<NSString> icon_ = ns("");
};

class YTIPivotBarSupportedRenderers : public NSObject {
  RT_DECLARE_CLASS(YTIPivotBarSupportedRenderers, NSObject)
 public:
  YTIPivotBarSupportedRenderers() = default;
  static Ref<YTIPivotBarSupportedRenderers> item(std::string identifier, std::string title);
  static Ref<YTIPivotBarSupportedRenderers> iconOnly(std::string identifier, std::string icon);

  // An entry's tab identifier and the text its button shows, whichever kind of
  // sub-renderer it carries; read by message, so any entry that answers will do.
  static std::string identifierOf(id entry);
  static std::string titleOf(id entry);

 private:
  Ref<HostPivotItemRenderer> pivotBarItemRendererImpl() const { return item_; }
  Ref<HostPivotIconOnlyRenderer> pivotBarIconOnlyItemRendererImpl() const { return iconOnly_; }

  Ref<HostPivotItemRenderer> item_;
  Ref<HostPivotIconOnlyRenderer> iconOnly_;
};

class YTIPivotBarRenderer : public NSObject {
  RT_DECLARE_CLASS(YTIPivotBarRenderer, NSObject)
 public:
  YTIPivotBarRenderer() = default;
  // The renderer's own list; what is removed from it is gone for every reader.
  NSMutableArray* items() const { return items_.get(); }

 private:
  Ref<NSMutableArray> itemsArrayImpl() const { return items_; }

  Ref<NSMutableArray> items_ = NSMutableArray::array();
};
