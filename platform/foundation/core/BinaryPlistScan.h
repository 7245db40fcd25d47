// Pre-checks of binary property lists before the parser sees them. The parser
// hands out strings holding a NUL character, and its dictionary-key accessor
// aborts the process on such a key; it recurses once per level of nesting, so
// a deep file overflows the stack; and it parses an object anew each time it is
// referenced, so containers that share each other multiply into more values
// than memory holds. These scans find such files first, in time linear in the
// file. Internal to Plist.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace fdn {

/// Whether any string object listed in the file's offset table holds a NUL
/// character. A file whose trailer or offset table is unusable yields false:
/// the parser rejects such files itself.
bool binaryPlistHasNulString(std::string_view bytes);

enum class BinaryPlistShape {
  Fine,
  Damaged,   ///< a trailer, offset, count or reference that leads nowhere
  TooDeep,   ///< a value lies deeper than the depth allowed (the root is at 0)
  Loop,      ///< a container holds itself, directly or further down
  TooLarge,  ///< reading it whole would make more values than allowed
};

/// Walks the object graph from the top object without recursion. maxValues
/// bounds the values the parser would make, counting every reference to a
/// shared object anew. What the walk cannot follow is Damaged rather than
/// left to the parser, so that no container escapes the measure.
BinaryPlistShape binaryPlistShape(std::string_view bytes, int maxDepth, std::uint64_t maxValues);

}  // namespace fdn
