// The grammar of the text form of strings tables (see StringsTable.h), on text
// already decoded to UTF-8. Internal to this layer.
#pragma once

#include <string_view>

#include "Result.h"
#include "StringsTable.h"

namespace fdn {

/// Errors read "sourceName:line: what".
Result<StringsTable> parseStringsText(std::string_view utf8, std::string_view sourceName);

}  // namespace fdn
