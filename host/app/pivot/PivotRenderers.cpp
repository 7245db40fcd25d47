/*
 * Builds the tab bar's model and reads it back by message. Each factory fills one of an entry's
 * two sub-renderer slots and leaves the other null, and that nil is how the static readers tell
 * the kinds apart. The class definitions bind selectors to the Impl methods, so the readers see
 * whatever the selectors answer at that moment.
 */
#include "pivot/PivotRenderers.h"

RT_DEFINE_CLASS(HostPivotItemRenderer) {
  b.method<&HostPivotItemRenderer::pivotIdentifierImpl>("pivotIdentifier");
  b.method<&HostPivotItemRenderer::titleImpl>("title");
}

RT_DEFINE_CLASS(HostPivotIconOnlyRenderer) {
  b.method<&HostPivotIconOnlyRenderer::pivotIdentifierImpl>("pivotIdentifier");
  b.method<&HostPivotIconOnlyRenderer::iconImpl>("icon");
}

Ref<YTIPivotBarSupportedRenderers> YTIPivotBarSupportedRenderers::item(std::string identifier,
                                                                       std::string title) {
  auto entry = make<YTIPivotBarSupportedRenderers>();
  entry->item_ = make<HostPivotItemRenderer>(std::move(identifier), std::move(title));
  return entry;
}

Ref<YTIPivotBarSupportedRenderers> YTIPivotBarSupportedRenderers::iconOnly(std::string identifier,
                                                                           std::string icon) {
  auto entry = make<YTIPivotBarSupportedRenderers>();
  entry->iconOnly_ = make<HostPivotIconOnlyRenderer>(std::move(identifier), std::move(icon));
  return entry;
}

std::string YTIPivotBarSupportedRenderers::identifierOf(id entry) {
  auto sub = msg<id>(entry, "pivotBarItemRenderer");
  // Asked only when there is no regular item, so an entry carrying both would count as a regular
  // one. The "FEuploads" tab gets its identifier through this second step.
  if (!sub) sub = msg<id>(entry, "pivotBarIconOnlyItemRenderer");
  return textOf(msg<NSString*>(sub, "pivotIdentifier"));
}

std::string YTIPivotBarSupportedRenderers::titleOf(id entry) {
  if (auto item = msg<id>(entry, "pivotBarItemRenderer")) return textOf(msg<NSString*>(item, "title"));
  // The icon-only kind answers no title selector, so its icon text stands in: the "FEuploads"
  // entry gives "+".
  return textOf(msg<NSString*>(msg<id>(entry, "pivotBarIconOnlyItemRenderer"), "icon"));
}

RT_DEFINE_CLASS(YTIPivotBarSupportedRenderers) {
  b.method<&YTIPivotBarSupportedRenderers::pivotBarItemRendererImpl>("pivotBarItemRenderer");
  b.method<&YTIPivotBarSupportedRenderers::pivotBarIconOnlyItemRendererImpl>(
      "pivotBarIconOnlyItemRenderer");
}

RT_DEFINE_CLASS(YTIPivotBarRenderer) {
  b.method<&YTIPivotBarRenderer::itemsArrayImpl>("itemsArray");
}
