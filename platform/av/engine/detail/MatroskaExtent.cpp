/*
 * Reads the two element headers at the start of a Matroska file and adds the second's stated size
 * to the position after it to get the file's expected length. ByteReader counts the bytes
 * consumed, so its position is the offset at which the Segment's content starts.
 */
#include "av/engine/detail/MatroskaExtent.h"

#include <fstream>

namespace av::detail {
namespace {

constexpr uint32_t kEbmlHeaderId = 0x1A45DFA3;
constexpr uint32_t kSegmentId = 0x18538067;

class ByteReader {
 public:
  explicit ByteReader(std::ifstream& in) : in_(in) {}
  int64_t position() const { return pos_; }
  bool byte(uint8_t& b) {
    char c;
    if (!in_.get(c)) return false;
    b = static_cast<uint8_t>(c);
    ++pos_;
    return true;
  }
  // An EBML variable-length number; `keepMarker` for element IDs. `allOnes` tells
  // a size of "unknown".
  bool vint(uint64_t& value, bool keepMarker, bool* allOnes = nullptr) {
    uint8_t first;
    if (!byte(first) || first == 0) return false;
    // The leading zero bits give the length: 0x40 0x20 has its marker in the second bit, so it is
    // two bytes long and yields 32 without the marker. The loop ends because a first byte of 0 was
    // refused above.
    int length = 1;
    while (!(first & (0x80 >> (length - 1)))) ++length;
    value = keepMarker ? first : first & (0xFF >> length);
    bool ones = value == (0xFFu >> length);
    for (int i = 1; i < length; ++i) {
      uint8_t b;
      if (!byte(b)) return false;
      value = (value << 8) | b;
      ones = ones && b == 0xFF;
    }
    if (allOnes) *allOnes = ones;
    return true;
  }
  bool skip(uint64_t n) {
    in_.seekg(static_cast<std::streamoff>(n), std::ios::cur);
    pos_ += static_cast<int64_t>(n);
    return static_cast<bool>(in_);
  }

 private:
  std::ifstream& in_;
  int64_t pos_ = 0;
};

}  // namespace

std::optional<int64_t> matroskaDeclaredSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  ByteReader r(in);
  uint64_t id = 0, size = 0;
  bool unknown = false;
  // A file that could not be opened fails here, on the first read.
  if (!r.vint(id, true) || id != kEbmlHeaderId || !r.vint(size, false) || !r.skip(size)) return std::nullopt;
  if (!r.vint(id, true) || id != kSegmentId || !r.vint(size, false, &unknown) || unknown) return std::nullopt;
  return r.position() + static_cast<int64_t>(size);
}

}  // namespace av::detail
