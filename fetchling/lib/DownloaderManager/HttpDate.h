// HTTP dates ("Sun, 06 Nov 1994 08:49:37 GMT"), as Date, Last-Modified and
// Retry-After carry them.
//
// Thread-safety: a pure function.
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace qd {

// The time a date names; nullopt for anything that is not one.
std::optional<std::time_t> parseHttpDate(const std::string& value);

}  // namespace qd
