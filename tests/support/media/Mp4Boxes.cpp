/*
 * Lists the top-level boxes of a file by reading each header and jumping ahead by its size,
 * without looking inside a box. Callers can then compare positions, for instance whether "moov"
 * comes before "mdat".
 */
#include "Mp4Boxes.h"

#include <fstream>

namespace test_media {
namespace {

// The first byte is the most significant: 00 00 01 20 gives 288.
uint64_t bigEndian(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::vector<Box> topLevelBoxes(const std::string& path) {
  // Opened at the end so that tellg gives the file size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<Box> boxes;
  if (!in) return boxes;
  const uint64_t fileSize = static_cast<uint64_t>(in.tellg());
  uint64_t at = 0;
  while (at + 8 <= fileSize) {
    unsigned char head[16];
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(head), 8);
    uint64_t size = bigEndian(head, 4);
    const std::string type(reinterpret_cast<char*>(head + 4), 4);
    if (size == 1) {  // 64-bit size follows
      in.read(reinterpret_cast<char*>(head + 8), 8);
      size = bigEndian(head + 8, 8);
    } else if (size == 0) {  // to the end of the file
      size = fileSize - at;
    }
    // A size counts the header's own 8 bytes, so a smaller one is malformed, and a zero would keep
    // the loop in place.
    if (size < 8 || at + size > fileSize) break;
    boxes.push_back(Box{type, at, size});
    at += size;
  }
  return boxes;
}

int boxPosition(const std::vector<Box>& boxes, const std::string& type) {
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].type == type) return static_cast<int>(i);
  return -1;
}

}  // namespace test_media
