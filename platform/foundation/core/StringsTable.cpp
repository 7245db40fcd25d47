/*
 * Turns the bytes of a table into an insertion-ordered map, answers lookups from it and writes it
 * back as text. Parsing tests for a binary property list, decodes to UTF-8, tests for XML, and
 * otherwise hands the text to the strings parser. Entries live in a vector beside a hash index
 * from key to position, and set() keeps the two in step.
 */
#include "StringsTable.h"

#include "Files.h"
#include "Plist.h"
#include "QuotedText.h"
#include "StringsTextParser.h"
#include "Utf.h"

namespace fdn {
namespace {

std::size_t lineAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

/// The table's text as UTF-8, with any byte-order mark removed.
Result<std::string> decodeText(std::string_view bytes, std::string_view source) {
  auto located = [&](const std::string& what) { return makeError(std::string(source) + ":" + what); };
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    // Both marks are two bytes and the first byte tells them apart; the mark is cut off before
    // decoding so that it does not become part of the first key.
    ByteOrder order = bytes[0] == '\xFF' ? ByteOrder::LittleEndian : ByteOrder::BigEndian;
    Result<std::string> text = decodeUtf16(bytes.substr(2), order);
    if (!text) return makeError(std::string(source) + ": " + text.error().message);
    return text;
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // A NUL byte is legal UTF-8 but never part of a text table; it almost
  // always means UTF-16 saved without its byte-order mark.
  if (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
    return located(std::to_string(lineAt(bytes, nul)) + ": NUL byte in the text (UTF-16 needs a byte-order mark)");
  if (std::optional<std::size_t> bad = findInvalidUtf8(bytes))
    return located(std::to_string(lineAt(bytes, *bad)) + ": not valid UTF-8 text");
  return std::string(bytes);
}

Result<StringsTable> fromPlist(std::string_view bytes, std::string_view source) {
  Result<Dictionary> dict = parsePlistDictionary(bytes, source);
  if (!dict) return dict.error();
  StringsTable table;
  for (const auto& [key, value] : *dict) {
    const std::string* text = value.asString();
    // One value of another type fails the whole dictionary, and the entries gathered so far are
    // dropped.
    if (!text)
      return makeError(std::string(source) + ": the value of \"" + key + "\" is a " +
                       typeName(value.type()) + ", expected a string");
    table.set(key, *text);
  }
  return table;
}

}  // namespace

// The pointer goes into entries_, so a later set() may invalidate it when the vector grows, or
// change the text behind it.
const std::string* StringsTable::find(std::string_view key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

std::string StringsTable::lookup(std::string_view key) const {
  const std::string* text = find(key);
  return text ? *text : std::string(key);
}

void StringsTable::set(std::string key, std::string text) {
  auto it = index_.find(key);
  if (it != index_.end()) {
    entries_[it->second].second = std::move(text);
    return;
  }
  // The key is copied because the next line moves it. The size before the append is the new
  // entry's position, which stays right because entries are never removed.
  index_.emplace(key, entries_.size());
  entries_.emplace_back(std::move(key), std::move(text));
}

Result<StringsTable> parseStringsTable(std::string_view bytes, std::string_view sourceName) {
  // This has to come before decodeText, which fails on NUL bytes and invalid UTF-8, both normal in
  // binary data.
  if (looksLikeBinaryPlist(bytes)) return fromPlist(bytes, sourceName);
  Result<std::string> text = decodeText(bytes, sourceName);
  if (!text) return text.error();
  // Tested after decoding, so XML stored as UTF-16 is already UTF-8 here.
  if (looksLikeXmlPlist(*text)) return fromPlist(*text, sourceName);
  return parseStringsText(*text, sourceName);
}

Result<StringsTable> readStringsTable(const std::string& hostPath) {
  Result<std::string> bytes = readWholeFile(hostPath);
  if (!bytes) return bytes.error();
  return parseStringsTable(*bytes, hostPath);
}

std::string serializeStringsTable(const StringsTable& table) {
  std::string out;
  for (const auto& [key, text] : table.entries()) {
    appendQuoted(out, key);
    out += " = ";
    appendQuoted(out, text);
    out += ";\n";
  }
  return out;
}

}  // namespace fdn
