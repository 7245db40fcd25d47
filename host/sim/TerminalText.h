// Text from outside (a catalog's titles, a server's messages, a tweak's lines)
// made safe for a terminal: control characters are shown escaped rather than
// sent, so no title can clear the screen, set the window title or move the
// cursor.
//
//   std::cout << host::sim::printable(screens.screenText());
//   // "\x1b[2J" in a title reads as the characters \x1b[2J
//
// Line ends and tabs stay; every other C0 control, DEL and the C1 controls
// (U+0080..U+009F, two bytes in UTF-8) become \xHH or \u00HH. Bytes that are
// no UTF-8 become \xHH too, so a lone 0x9b cannot start a sequence either.
//
// Thread-safety: pure function.
#pragma once

#include <string>
#include <string_view>

namespace host::sim {

std::string printable(std::string_view text);

}  // namespace host::sim
