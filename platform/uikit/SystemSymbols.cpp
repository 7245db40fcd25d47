// The symbol images this device's system has: the ones apps here ask for, and
// the common ones around them.
#include <algorithm>
#include <array>
#include <string_view>

#include "uikit/UIImage.h"

namespace uikit {
namespace {

// Sorted, for the binary search below.
constexpr std::array<std::string_view, 48> kSymbols = {
    "airplayvideo",
    "arrow.clockwise",
    "arrow.down.circle",
    "arrow.down.circle.fill",
    "bell",
    "bell.fill",
    "checkmark",
    "checkmark.circle",
    "checkmark.circle.fill",
    "checkmark.seal",
    "checkmark.seal.fill",
    "chevron.down",
    "chevron.left",
    "chevron.right",
    "chevron.up",
    "ellipsis",
    "exclamationmark.circle",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "film",
    "gear",
    "heart",
    "heart.fill",
    "house",
    "house.fill",
    "info.circle",
    "magnifyingglass",
    "minus",
    "music.note",
    "pause.fill",
    "person",
    "person.fill",
    "photo",
    "photo.fill",
    "play.fill",
    "plus",
    "questionmark.circle",
    "square.and.arrow.down",
    "square.and.arrow.up",
    "star",
    "star.fill",
    "trash",
    "video",
    "video.fill",
    "xmark",
    "xmark.circle",
    "xmark.circle.fill",
    "xmark.octagon.fill",
};

}  // namespace

bool isSystemSymbolName(const std::string& name) {
  static_assert(std::is_sorted(kSymbols.begin(), kSymbols.end()));
  return std::binary_search(kSymbols.begin(), kSymbols.end(), std::string_view(name));
}

}  // namespace uikit
