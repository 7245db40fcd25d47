// What the device's photo album holds, read from its folder: for the `album`
// step and for waiting until a save has landed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::sim {

struct AlbumItem {
  std::string name;  // file name in the album folder, e.g. "IMG_0001.MP4"
  uintmax_t bytes = 0;
};

// The album's files in name order, leaving out hidden ones (a save still
// being copied); none when the folder is missing.
std::vector<AlbumItem> albumItems();

// "album: IMG_0001.MP4 (123456 bytes, 30.0 s: audio aac, video h264 1280x720)"
// lines, or "album: empty".
std::string albumText(const std::vector<AlbumItem>& items);

}  // namespace host::sim
