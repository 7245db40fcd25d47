// The top-level boxes of an MPEG-4 file, in file order ("ftyp", "moov", "mdat", ...),
// read straight from the bytes, independent of any demuxer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_media {

struct Box {
  std::string type;
  uint64_t offset = 0;
  uint64_t size = 0;
};

/// Empty when the file cannot be read; stops at the first box that does not fit the file.
std::vector<Box> topLevelBoxes(const std::string& path);

/// Position of the first box of `type` in `boxes`, or -1.
int boxPosition(const std::vector<Box>& boxes, const std::string& type);

}  // namespace test_media
