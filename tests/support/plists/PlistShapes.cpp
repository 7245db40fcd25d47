/*
 * Encodes objects of a binary property list one at a time and joins them into a file. Each builder
 * call appends one encoded object to objects_ and returns its index, which is the only form a
 * reference takes, so an array can name itself or an object still to be added. bytes() then writes
 * header, objects, offset table and trailer. It does not check references, so objects named ahead
 * must be added before it is called.
 */
#include "PlistShapes.h"

namespace test_plists {
namespace {

constexpr std::size_t kOffsetSize = 8;

// Wider than 8 bytes, the high bytes are zero.
void appendBigEndian(std::string& out, std::uint64_t v, std::size_t size) {
  // The test on i avoids a shift by 64 bits or more, which is undefined.
  for (std::size_t i = size; i-- > 0;) out += static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xFF : 0);
}

unsigned log2Of(std::size_t size) {
  unsigned n = 0;
  while ((std::size_t{1} << n) < size) ++n;
  return n;
}

}  // namespace

// A type marker with its count: in the low bits, or after them as an integer.
std::string BinaryPlist::marker(unsigned type, std::uint64_t count) const {
  std::string out;
  // Low bits of 15 announce a separate count, so 14 is the largest that fits inline: an array of 3
  // starts with 0xA3.
  if (count < 15 && countSize_ == 0) {
    out += static_cast<char>((type << 4) | count);
    return out;
  }
  std::size_t size = countSize_ ? countSize_ : 8;
  out += static_cast<char>((type << 4) | 0xF);
  // The low bits give the exponent of the width: 8 bytes make 0x13. A size that is no power of two
  // would announce more bytes than follow.
  out += static_cast<char>(0x10 | log2Of(size));
  appendBigEndian(out, count, size);
  return out;
}

BinaryPlist::Ref BinaryPlist::add(std::string object) {
  objects_.push_back(std::move(object));
  return static_cast<Ref>(objects_.size() - 1);
}

BinaryPlist::Ref BinaryPlist::integer(std::int64_t value) {
  std::string o(1, static_cast<char>(0x13));
  appendBigEndian(o, static_cast<std::uint64_t>(value), 8);
  return add(std::move(o));
}

BinaryPlist::Ref BinaryPlist::string(const std::string& text) { return add(marker(0x5, text.size()) + text); }

BinaryPlist::Ref BinaryPlist::boolean(bool value) { return add(std::string(1, value ? '\x09' : '\x08')); }

BinaryPlist::Ref BinaryPlist::array(const std::vector<Ref>& items) {
  std::string o = marker(0xA, items.size());
  for (Ref r : items) appendBigEndian(o, r, refSize_);
  return add(std::move(o));
}

BinaryPlist::Ref BinaryPlist::dictionary(const std::vector<std::pair<Ref, Ref>>& entries) {
  std::string o = marker(0xD, entries.size());
  // The format wants all keys before all values, and the count above is of pairs.
  for (const auto& e : entries) appendBigEndian(o, e.first, refSize_);
  for (const auto& e : entries) appendBigEndian(o, e.second, refSize_);
  return add(std::move(o));
}

BinaryPlist::Ref BinaryPlist::arrayOfNext() {
  // This array takes index size(), so size() + 1 is the object after it.
  return array({static_cast<Ref>(objects_.size() + 1)});
}

std::string BinaryPlist::bytes(Ref top) const {
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  offsets.reserve(objects_.size());
  for (const auto& o : objects_) {
    offsets.push_back(out.size());
    out += o;
  }
  std::uint64_t table = out.size();
  for (std::uint64_t at : offsets) appendBigEndian(out, at, kOffsetSize);
  // The trailer is 32 bytes, found from the end of the file: these 6, two one-byte sizes and three
  // 8-byte numbers.
  out.append(6, '\0');
  out += static_cast<char>(kOffsetSize);
  out += static_cast<char>(refSize_);
  appendBigEndian(out, objects_.size(), 8);
  appendBigEndian(out, top, 8);
  appendBigEndian(out, table, 8);
  return out;
}

std::string deepBinaryArray(std::uint32_t levels, std::size_t refSize, std::size_t countSize) {
  BinaryPlist b(refSize, countSize);
  for (std::uint32_t i = 0; i < levels; ++i) b.arrayOfNext();
  b.integer(7);
  return b.bytes(0);
}

std::string deepXmlArray(std::uint32_t levels) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  out.reserve(out.size() + levels * 15 + 40);
  for (std::uint32_t i = 0; i < levels; ++i) out += "<array>";
  out += "<integer>7</integer>";
  for (std::uint32_t i = 0; i < levels; ++i) out += "</array>";
  return out + "</plist>\n";
}

std::string sharedBinaryArrays(std::uint32_t levels) {
  BinaryPlist b;
  // Object i holds i + 1 twice: 3 levels make 4 objects but 8 ways to the integer.
  for (std::uint32_t i = 0; i < levels; ++i) b.array({i + 1, i + 1});
  b.integer(7);
  return b.bytes(0);
}

std::string selfHoldingBinaryArray() {
  BinaryPlist b;
  b.array({0});
  return b.bytes(0);
}

std::string countingBinaryArray(const std::string& key, std::uint32_t count) {
  BinaryPlist b;
  BinaryPlist::Ref k = b.string(key);
  std::vector<BinaryPlist::Ref> items;
  items.reserve(count);
  // The array comes after its items in the file, as writers put it.
  for (std::uint32_t i = 0; i < count; ++i) items.push_back(b.integer(i));
  BinaryPlist::Ref list = b.array(items);
  return b.bytes(b.dictionary({{k, list}}));
}

}  // namespace test_plists
