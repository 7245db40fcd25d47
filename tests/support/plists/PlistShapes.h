// Property lists in shapes that a file from outside may take and a writer of
// ours never makes: nested deeper than any reader should follow, containers
// shared between references (or holding themselves), arrays of millions.
//
//   test_plists::BinaryPlist b;
//   auto one = b.integer(1);
//   auto list = b.array({one, one});
//   std::string bytes = b.bytes(b.dictionary({{b.string("values"), list}}));
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_plists {

/// Objects of a binary list written one by one; an object is named by its
/// index and may be referenced any number of times, from anywhere.
class BinaryPlist {
 public:
  using Ref = std::uint32_t;

  /// References of refSize bytes (up to 16). Counts of containers and strings
  /// in the marker's low bits when small, else as an 8-byte integer; with
  /// countSize (a power of two up to 16) always as an integer that wide.
  explicit BinaryPlist(std::size_t refSize = 4, std::size_t countSize = 0)
      : refSize_(refSize), countSize_(countSize) {}

  Ref integer(std::int64_t value);
  /// ASCII text.
  Ref string(const std::string& text);
  Ref boolean(bool value);
  Ref array(const std::vector<Ref>& items);
  Ref dictionary(const std::vector<std::pair<Ref, Ref>>& entries);
  /// An array of one item that is itself: the item is the next object added.
  Ref arrayOfNext();

  /// The whole file, with `top` as its root object.
  std::string bytes(Ref top) const;

 private:
  Ref add(std::string object);
  std::string marker(unsigned type, std::uint64_t count) const;
  std::size_t refSize_;
  std::size_t countSize_;
  std::vector<std::string> objects_;
};

/// A binary list of arrays nested `levels` deep around an integer: the
/// integer sits at depth `levels` (the root is at 0). Sizes as for BinaryPlist.
std::string deepBinaryArray(std::uint32_t levels, std::size_t refSize = 4, std::size_t countSize = 0);
/// The same in XML.
std::string deepXmlArray(std::uint32_t levels);

/// A binary list of `levels` arrays, each holding the next one twice: small
/// on disk, 2^levels values once every reference is followed.
std::string sharedBinaryArrays(std::uint32_t levels);

/// A binary list whose root array holds itself.
std::string selfHoldingBinaryArray();

/// {key: [0, 1, ..., count-1]} in the binary form.
std::string countingBinaryArray(const std::string& key, std::uint32_t count);

}  // namespace test_plists
