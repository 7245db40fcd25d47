// A pre-check of binary property lists before the parser sees them. The
// parser hands out strings holding a NUL character, and its dictionary-key
// accessor aborts the process on such a key; this scan finds them first.
// Internal to Plist.cpp.
#pragma once

#include <string_view>

namespace fdn {

/// Whether any string object listed in the file's offset table holds a NUL
/// character. A file whose trailer or offset table is unusable yields false:
/// the parser rejects such files itself.
bool binaryPlistHasNulString(std::string_view bytes);

}  // namespace fdn
