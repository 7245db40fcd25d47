// Any bytes given as the host's catalog give a catalog or an error that names
// the file. A catalog read holds only what its readers rely on: ids that are
// set and unique (each finds its own video), formats with an address, and
// durations that are finite and not negative.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/Catalog.h"

namespace {

bool formatsUsable(const std::vector<host::CatalogFormat>& formats) {
  for (const host::CatalogFormat& f : formats)
    if (f.url.empty()) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fdn::Result<host::Catalog> catalog = host::parseCatalog(bytes, "fuzz.plist");
  if (!catalog) {
    if (catalog.error().message.find("fuzz.plist") == std::string::npos) __builtin_trap();
    return 0;
  }
  for (const host::CatalogVideo& video : catalog->videos) {
    if (video.id.empty() || catalog->find(video.id) != &video) __builtin_trap();
    if (!std::isfinite(video.duration) || video.duration < 0) __builtin_trap();
    if (!formatsUsable(video.audio) || !formatsUsable(video.video)) __builtin_trap();
    if (!host::playerKindName(video.player)) __builtin_trap();
  }
  return 0;
}
