// UTF-8 and UTF-16 helpers for text read from files.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Result.h"

namespace fdn {

/// Byte offset of the first byte that does not start a well-formed UTF-8
/// sequence (overlong forms, surrogates and values past U+10FFFF included),
/// or nullopt when all of text is well-formed.
std::optional<std::size_t> findInvalidUtf8(std::string_view text);

/// Appends the UTF-8 form of a code point (which must not be a surrogate and
/// must be at most U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

enum class ByteOrder { LittleEndian, BigEndian };

/// UTF-16 bytes (no byte-order mark) as UTF-8. An odd byte count or an
/// unpaired surrogate is an error naming the line (1-based) where it sits.
Result<std::string> decodeUtf16(std::string_view bytes, ByteOrder order);

}  // namespace fdn
