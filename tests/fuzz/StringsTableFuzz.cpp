// Any bytes given to the strings-table reader must give either a table or an
// error that names the source; a table must survive being written out in the
// text form and read back, and every key must look up its own text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/core/StringsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fdn::Result<fdn::StringsTable> table = fdn::parseStringsTable(bytes, "fuzz.strings");
  if (!table) {
    if (table.error().message.rfind("fuzz.strings:", 0) != 0) __builtin_trap();
    return 0;
  }
  fdn::Result<fdn::StringsTable> back = fdn::parseStringsTable(fdn::serializeStringsTable(*table), "round");
  if (!back || !(*back == *table)) __builtin_trap();
  for (const auto& [key, text] : table->entries())
    if (table->lookup(key) != text) __builtin_trap();
  return 0;
}
