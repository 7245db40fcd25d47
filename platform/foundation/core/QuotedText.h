// A string in double quotes with the escapes that strings tables and the
// old-style property-list text share: \" \\ \n \t \r, and \UXXXX for any other
// control character. Bytes of 0x80 and above pass as they are (UTF-8 text).
#pragma once

#include <string>
#include <string_view>

namespace fdn {

void appendQuoted(std::string& out, std::string_view s);

}  // namespace fdn
