// What a player knows of the video it plays: the duration and the two lists of
// selectable formats, built once from a catalog entry. MLHAMPlayer answers them
// itself; a queue player's delegate answers them for it.
#pragma once

#include "catalog/Catalog.h"
#include "foundation/NSArray.h"

namespace host {

struct MediaLists {
  double duration = 0;
  Ref<NSArray> audio;  // of HostFormat, in catalog order
  Ref<NSArray> video;

  static MediaLists fromCatalog(const CatalogVideo& video);
};

}  // namespace host
