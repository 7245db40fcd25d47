// A pre-check of XML property lists before the parser sees them: the parser
// recurses once per level of element nesting, so a deep file overflows the
// stack. This scan measures the nesting in one pass without recursion.
// Internal to Plist.cpp.
#pragma once

#include <cstddef>
#include <string_view>

namespace fdn {

/// Whether elements nest more than maxElements deep. Comments, CDATA sections,
/// processing instructions and declarations are stepped over; an end tag
/// without its start, or other damage, is left for the parser to refuse.
bool xmlNestsDeeperThan(std::string_view bytes, std::size_t maxElements);

}  // namespace fdn
