// Strings tables: the key-to-text files of a bundle's localisations.
//
// A table file comes in any of the forms a device has:
//   - text: `"key" = "value";` entries, `"key";` (the key is its own text),
//     /* block */ and // line comments, an optional enclosing { }, unquoted
//     keys and values made of letters, digits and _$+-/:. ; escapes \" \\ \n
//     \t \r \a \b \f \v, octal \101, and \U or \u with up to four hex digits
//     (a surrogate pair of two such escapes makes one character). The bytes
//     are UTF-8 (with or without a byte-order mark) or UTF-16 with a
//     byte-order mark, either byte order.
//   - a binary or XML property list whose root is a dictionary of strings.
// A key given twice keeps its first position and its last text.
//
// A table with any error yields only the Error ("file:line: what", the line
// omitted for property lists) and no entries at all: the caller reports it
// once and then answers every lookup with the key.
//
//   auto t = fdn::readStringsTable(hostPath);
//   fdn::StringsTable table = t ? std::move(*t) : (log(t.error().message), fdn::StringsTable{});
//   std::string title = table.lookup("download");  // "download" itself if missing
//
// Thread-safety: a table is a plain value; concurrent lookups are safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Result.h"

namespace fdn {

class StringsTable {
 public:
  using Entry = std::pair<std::string, std::string>;

  /// The text for key, or nullptr.
  const std::string* find(std::string_view key) const;
  /// The text for key, or the key itself when the table lacks it.
  std::string lookup(std::string_view key) const;

  /// Adds or replaces; a replaced key keeps its position.
  void set(std::string key, std::string text);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  /// Entries in the order of their first appearance.
  const std::vector<Entry>& entries() const { return entries_; }

  bool operator==(const StringsTable& other) const { return entries_ == other.entries_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

/// Parses a table of any form; sourceName (usually the path) leads every message.
Result<StringsTable> parseStringsTable(std::string_view bytes, std::string_view sourceName);

Result<StringsTable> readStringsTable(const std::string& hostPath);

/// The UTF-8 text form of table (every key and text quoted and escaped), which
/// parseStringsTable reads back to an equal table.
std::string serializeStringsTable(const StringsTable& table);

}  // namespace fdn
