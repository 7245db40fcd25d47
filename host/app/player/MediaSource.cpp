/*
 * Copies a catalog entry's duration and wraps its audio and video formats as runtime arrays.
 */
#include "player/MediaSource.h"

#include "player/HostFormat.h"

namespace host {
namespace {

Ref<NSArray> formatList(const std::vector<CatalogFormat>& formats) {
  std::vector<Ref<NSObject>> items;
  for (const auto& f : formats) items.push_back(HostFormat::fromCatalog(f));
  // A catalog entry without formats gives an empty array, not nil.
  return make<NSArray>(std::move(items));
}

}  // namespace

MediaLists MediaLists::fromCatalog(const CatalogVideo& video) {
  return {video.duration, formatList(video.audio), formatList(video.video)};
}

}  // namespace host
