#include "BinaryPlistScan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace fdn {
namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kTrailer = 32;

// An unsigned number of n bytes, big-endian. Wider than 8 bytes, the parser
// takes the last 8, and so does this.
std::uint64_t bigEndian(std::string_view b, std::size_t at, std::size_t n) {
  if (n > 8) {
    at += n - 8;
    n = 8;
  }
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

/// An object's count (of characters or of references) and where what it
/// counts starts, or nullopt when the count cannot be read within the file.
std::optional<std::pair<std::uint64_t, std::size_t>> countExtent(std::string_view b, std::size_t at,
                                                                  std::size_t end) {
  std::uint64_t count = static_cast<unsigned char>(b[at]) & 0x0F;
  std::size_t p = at + 1;
  if (count == 0x0F) {
    if (p >= end || (static_cast<unsigned char>(b[p]) & 0xF0) != 0x10) return std::nullopt;
    std::size_t size = std::size_t{1} << (static_cast<unsigned char>(b[p]) & 0x0F);
    if (size > end - p - 1) return std::nullopt;
    count = bigEndian(b, p + 1, size);
    p += 1 + size;
  }
  return std::make_pair(count, p);
}

bool holdsNul(std::string_view b, std::size_t at, std::size_t end) {
  unsigned type = static_cast<unsigned char>(b[at]) >> 4;
  if (type != 0x5 && type != 0x6) return false;
  auto extent = countExtent(b, at, end);
  if (!extent) return false;
  auto [count, start] = *extent;
  std::uint64_t unit = type == 0x6 ? 2 : 1;
  if (count > (end - start) / unit) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::size_t p = start + static_cast<std::size_t>(i * unit);
    if (b[p] == '\0' && (unit == 1 || b[p + 1] == '\0')) return true;
  }
  return false;
}

/// What the trailer says, once checked against the file's size.
struct Trailer {
  std::size_t offsetSize = 0;
  std::size_t refSize = 0;
  std::uint64_t objects = 0;
  std::uint64_t top = 0;
  std::size_t table = 0;
};

std::optional<Trailer> readTrailer(std::string_view b) {
  if (b.size() < kHeader + kTrailer) return std::nullopt;
  std::size_t at = b.size() - kTrailer;
  Trailer t;
  t.offsetSize = static_cast<unsigned char>(b[at + 6]);
  t.refSize = static_cast<unsigned char>(b[at + 7]);
  t.objects = bigEndian(b, at + 8, 8);
  t.top = bigEndian(b, at + 16, 8);
  std::uint64_t table = bigEndian(b, at + 24, 8);
  if (t.offsetSize == 0 || t.refSize == 0 || table < kHeader || table > at) return std::nullopt;
  t.table = static_cast<std::size_t>(table);
  if (t.objects > (at - t.table) / t.offsetSize) return std::nullopt;
  return t;
}

std::uint64_t objectOffset(std::string_view b, const Trailer& t, std::uint64_t index) {
  return bigEndian(b, static_cast<std::size_t>(t.table + index * t.offsetSize), t.offsetSize);
}

/// The references a container object holds: where they start and how many.
struct Refs {
  std::size_t start = 0;
  std::uint64_t count = 0;
};

enum class ObjectKind { Scalar, Container, Broken };

/// Whether the object at offset `at` holds references, and which. Broken: a
/// container whose count or references do not fit before the offset table.
ObjectKind readObject(std::string_view b, const Trailer& t, std::size_t at, Refs* refs) {
  unsigned type = static_cast<unsigned char>(b[at]) >> 4;
  if (type != 0xA && type != 0xC && type != 0xD) return ObjectKind::Scalar;
  auto extent = countExtent(b, at, t.table);
  if (!extent) return ObjectKind::Broken;
  auto [count, start] = *extent;
  if (type == 0xD) {  // keys, then values
    if (count > UINT64_MAX / 2) return ObjectKind::Broken;
    count *= 2;
  }
  if (count > (t.table - start) / t.refSize) return ObjectKind::Broken;
  *refs = Refs{start, count};
  return ObjectKind::Container;
}

/// One container on the walk's path from the top object.
struct Frame {
  std::uint64_t object;
  Refs refs;
  std::uint64_t next = 0;    ///< the next reference to follow
  std::uint32_t height = 0;  ///< levels below it seen so far
  std::uint64_t values = 1;  ///< values it makes, itself included
};

class ShapeWalk {
 public:
  ShapeWalk(std::string_view b, const Trailer& t, int maxDepth, std::uint64_t maxValues)
      : b_(b), t_(t), maxDepth_(static_cast<std::uint64_t>(maxDepth)), maxValues_(maxValues),
        state_(static_cast<std::size_t>(t.objects), kUnseen),
        height_(static_cast<std::size_t>(t.objects), 0),
        values_(static_cast<std::size_t>(t.objects), 1) {}

  BinaryPlistShape run() {
    if (t_.top >= t_.objects) return BinaryPlistShape::Damaged;
    if (BinaryPlistShape s = enter(t_.top); s != BinaryPlistShape::Fine) return s;
    while (!path_.empty()) {
      Frame& f = path_.back();
      if (f.next == f.refs.count) {
        if (BinaryPlistShape s = leave(); s != BinaryPlistShape::Fine) return s;
        continue;
      }
      std::uint64_t child = bigEndian(b_, static_cast<std::size_t>(f.refs.start + f.next * t_.refSize),
                                      t_.refSize);
      ++f.next;
      if (child >= t_.objects) return BinaryPlistShape::Damaged;
      // The child sits one level below the frame, which is at path_.size() - 1.
      std::uint64_t depth = path_.size();
      if (state_[child] == kOnPath) return BinaryPlistShape::Loop;
      if (state_[child] == kUnseen) {
        if (depth > maxDepth_) return BinaryPlistShape::TooDeep;
        if (BinaryPlistShape s = enter(child); s != BinaryPlistShape::Fine) return s;
        continue;
      }
      if (depth + height_[child] > maxDepth_) return BinaryPlistShape::TooDeep;
      addChild(f, child);
      if (f.values > maxValues_) return BinaryPlistShape::TooLarge;
    }
    return BinaryPlistShape::Fine;
  }

 private:
  static constexpr std::uint8_t kUnseen = 0, kOnPath = 1, kDone = 2;

  BinaryPlistShape enter(std::uint64_t object) {
    std::uint64_t at = objectOffset(b_, t_, object);
    if (at >= t_.table) return BinaryPlistShape::Damaged;
    Refs refs;
    ObjectKind kind = readObject(b_, t_, static_cast<std::size_t>(at), &refs);
    if (kind == ObjectKind::Broken) return BinaryPlistShape::Damaged;
    if (kind == ObjectKind::Scalar) {
      state_[object] = kDone;
      if (path_.empty()) return BinaryPlistShape::Fine;
      addChild(path_.back(), object);
      return path_.back().values > maxValues_ ? BinaryPlistShape::TooLarge : BinaryPlistShape::Fine;
    }
    state_[object] = kOnPath;
    path_.push_back(Frame{object, refs});
    return BinaryPlistShape::Fine;
  }

  BinaryPlistShape leave() {
    Frame done = path_.back();
    path_.pop_back();
    state_[done.object] = kDone;
    height_[done.object] = done.height;
    values_[done.object] = done.values;
    if (!path_.empty()) {
      addChild(path_.back(), done.object);
      if (path_.back().values > maxValues_) return BinaryPlistShape::TooLarge;
    }
    return BinaryPlistShape::Fine;
  }

  void addChild(Frame& parent, std::uint64_t child) {
    parent.height = std::max(parent.height, height_[child] + 1);
    // Saturates: past the bound the exact figure no longer matters.
    parent.values = std::min(parent.values + values_[child], maxValues_ + 1);
  }

  std::string_view b_;
  const Trailer& t_;
  std::uint64_t maxDepth_;
  std::uint64_t maxValues_;
  std::vector<std::uint8_t> state_;
  std::vector<std::uint32_t> height_;
  std::vector<std::uint64_t> values_;
  std::vector<Frame> path_;
};

}  // namespace

BinaryPlistShape binaryPlistShape(std::string_view bytes, int maxDepth, std::uint64_t maxValues) {
  std::optional<Trailer> t = readTrailer(bytes);
  if (!t) return BinaryPlistShape::Damaged;
  return ShapeWalk(bytes, *t, maxDepth, maxValues).run();
}

bool binaryPlistHasNulString(std::string_view b) {
  std::optional<Trailer> t = readTrailer(b);
  if (!t) return false;
  for (std::uint64_t i = 0; i < t->objects; ++i) {
    std::uint64_t at = objectOffset(b, *t, i);
    if (at >= t->table) continue;  // the parser takes objects anywhere before the table
    if (holdsNul(b, static_cast<std::size_t>(at), t->table)) return true;
  }
  return false;
}

}  // namespace fdn
