/*
 * Checks how string tables are read and written: as text in UTF-8 or UTF-16, as binary or XML
 * property lists, and as files on disk. Most tests put rows of input bytes through
 * parseStringsTable and look at the Result first, because its table exists only on success and its
 * error only on failure. Entries are compared as an ordered list, so the place of a key counts as
 * well as its text. Errors are matched on their wording, including the file name handed to the
 * parser.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "foundation/core/Plist.h"
#include "foundation/core/StringsTable.h"

namespace fdn {
namespace {

using Entries = std::vector<StringsTable::Entry>;

// A row of input that must parse. The expected entries stand in file order, and a repeated key
// keeps its first place but takes its last text: a = 1; b = 2; a = 3; gives a with 3, then b with
// 2.
struct GoodTable {
  const char* name;
  std::string text;
  Entries expected;
};

TEST(StringsTableText, ParsesEveryForm) {
  // The escape rows fix how many digits are taken. An octal escape ends after three, so \101\0610
  // is A, then 1, then a plain 0. \U41 stops early at the closing quote and still gives A. The
  // pair D83D DE00 joins into one character of four UTF-8 bytes.
  const GoodTable cases[] = {
      {"one entry", "\"key\" = \"value\";", {{"key", "value"}}},
      {"empty file", "", {}},
      {"only trivia", "  /* nothing */ \n // here\n", {}},
      {"comments everywhere",
       "/* head */\n\"a\" /* mid */ = // line\n \"b\"; // tail\n\"c\"=\"d\";",
       {{"a", "b"}, {"c", "d"}}},
      {"comment markers inside strings", "\"u\" = \"http://x/*y*/\";", {{"u", "http://x/*y*/"}}},
      {"unquoted words", "ok = Done_1.0;\npath = /a/b:c-d+e$;", {{"ok", "Done_1.0"}, {"path", "/a/b:c-d+e$"}}},
      {"key only", "\"Cancel\";", {{"Cancel", "Cancel"}}},
      {"braced", "{ \"a\" = \"b\"; }\n", {{"a", "b"}}},
      {"simple escapes", R"("k" = "q\" b\\ n\n t\t r\r a\a b\b f\f v\v";)",
       {{"k", "q\" b\\ n\n t\t r\r a\a b\b f\f v\v"}}},
      {"unknown escape keeps the character", R"("k" = "\q\'";)", {{"k", "q'"}}},
      {"octal", R"("k" = "\101\0610";)", {{"k", "A10"}}},
      {"unicode escapes", R"("k" = "\U00e9\u4E2D\U41";)", {{"k", "\xC3\xA9\xE4\xB8\xAD" "A"}}},
      {"surrogate pair", R"("k" = "\UD83D\UDE00";)", {{"k", "\xF0\x9F\x98\x80"}}},
      {"escaped NUL", R"("k" = "a\U0000b";)", {{"k", std::string("a\0b", 3)}}},
      {"multi-line value", "\"k\" = \"one\ntwo\";", {{"k", "one\ntwo"}}},
      {"UTF-8 text", "\"download\" = \"\xE4\xB8\x8B\xE8\xBD\xBD\";", {{"download", "\xE4\xB8\x8B\xE8\xBD\xBD"}}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF\"a\" = \"b\";", {{"a", "b"}}},
      {"duplicate keeps first place, last text", "a = 1; b = 2; a = 3;", {{"a", "3"}, {"b", "2"}}},
      {"no space at all", "\"a\"=\"b\";c=d;", {{"a", "b"}, {"c", "d"}}},
  };
  for (const GoodTable& c : cases) {
    Result<StringsTable> t = parseStringsTable(c.text, "Localizable.strings");
    // Stops the whole loop at the first failure, since the next line reads the table, which a
    // failed Result doesn't have.
    ASSERT_TRUE(t) << c.name << ": " << t.error().message;
    EXPECT_EQ(t->entries(), c.expected) << c.name;
  }
}

// Puts the byte-order mark first, then two bytes for each code unit: E9 00 for U+00E9 in
// little-endian, 00 E9 in big-endian. Units are copied unchecked, so a test can also build text
// with a lone surrogate.
std::string utf16(const std::u16string& s, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : s) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST(StringsTableText, Utf16WithEitherByteOrder) {
  // The second character lies above U+FFFF: it takes two UTF-16 units, D83C DFAC, which must come
  // out as one four-byte UTF-8 sequence.
  std::u16string text = u"/* c */\n\"save\" = \"\u00E9\U0001F3AC\";\n";
  for (bool big : {false, true}) {
    Result<StringsTable> t = parseStringsTable(utf16(text, big), "t.strings");
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(t->entries(), (Entries{{"save", "\xC3\xA9\xF0\x9F\x8E\xAC"}}));
  }
}

struct BadTable {
  const char* name;
  std::string bytes;
  int line;
  const char* message;
};

TEST(StringsTableText, SyntaxErrorsGiveFileAndLineAndNoEntries) {
  // The last row gives its length, 6, because its bytes include NULs and a plain literal would end
  // at the first.
  const BadTable cases[] = {
      {"missing semicolon", "\"a\" = \"b\";\n\"c\" = \"d\"\n\"e\" = \"f\";", 2, "missing ';' after the entry for \"c\""},
      {"unterminated string", "\"a\" = \"b\";\n\n\"c\" = \"never\nclosed;", 3, "unterminated string"},
      {"unterminated string after backslash", "\"a\" = \"b\\", 1, "unterminated string"},
      {"unterminated comment", "\"a\" = \"b\";\n/* open\n\n", 2, "unterminated comment"},
      {"missing equals", "\"a\" \"b\";", 1, "expected '=' or ';' after the key \"a\""},
      {"missing value", "\"a\" = ;", 1, "expected a text after '='"},
      {"value cut off", "\"a\" =", 1, "found the end of the file"},
      {"stray character", "\n\n@", 3, "found '@'"},
      {"missing closing brace", "{ a = b;\n", 2, "missing '}'"},
      {"text after closing brace", "{ a = b; }\nc = d;", 2, "after the closing '}'"},
      {"lone low surrogate", "\"k\" = \"\\UDC00\";", 1, "unpaired surrogate"},
      {"high surrogate alone", "\n\"k\" = \"\\UD83Dx\";", 2, "unpaired surrogate"},
      {"high surrogate then non-surrogate", "\"k\" = \"\\UD83D\\U0041\";", 1, "unpaired surrogate"},
      {"escape without digits", "\"k\" = \"\\Uzz\";", 1, "must be followed by hex digits"},
      {"invalid UTF-8", "a = b;\nc = d;\n\"e\" = \"\xC3\x28\";", 3, "not valid UTF-8"},
      {"UTF-16 without a mark", std::string("\0\"\0a\0\"", 6), 1, "UTF-16 needs a byte-order mark"},
  };
  for (const BadTable& c : cases) {
    Result<StringsTable> t = parseStringsTable(c.bytes, "en.lproj/Localizable.strings");
    ASSERT_FALSE(t) << c.name;
    std::string prefix = "en.lproj/Localizable.strings:" + std::to_string(c.line) + ": ";
    // rfind from position 0 can match only at the start, so a result of 0 means that the message
    // begins with the prefix.
    EXPECT_EQ(t.error().message.rfind(prefix, 0), 0u) << c.name << ": " << t.error().message;
    EXPECT_NE(t.error().message.find(c.message), std::string::npos) << c.name << ": " << t.error().message;
  }
}

TEST(StringsTableText, BadUtf16IsAnError) {
  // Two bytes of mark and twelve of text are even; the extra byte makes fifteen, leaving half a
  // unit at the end.
  std::string odd = utf16(u"a = b;", false) + "x";
  std::string unpaired = utf16(u"a = b;\n\"c\" = \"\xD800\";", true);
  Result<StringsTable> t1 = parseStringsTable(odd, "odd.strings");
  ASSERT_FALSE(t1);
  EXPECT_NE(t1.error().message.find("odd number of bytes"), std::string::npos);
  Result<StringsTable> t2 = parseStringsTable(unpaired, "pair.strings");
  ASSERT_FALSE(t2);
  EXPECT_NE(t2.error().message.find("unpaired UTF-16 surrogate D800 at line 2"), std::string::npos)
      << t2.error().message;
}

// The same call takes property lists, with no hint of the format. The keys are not in alphabetical
// order, so the comparison also shows that both formats keep the order of insertion.
TEST(StringsTablePlist, BinaryAndXmlDictionariesOfStrings) {
  Dictionary d;
  d.set("download", "Download");
  d.set("cancel", "Cancel");
  for (PlistFormat f : {PlistFormat::Binary, PlistFormat::Xml}) {
    Result<std::string> bytes = serializePlist(Value(d), f);
    ASSERT_TRUE(bytes);
    Result<StringsTable> t = parseStringsTable(*bytes, "t.strings");
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(t->entries(), (Entries{{"download", "Download"}, {"cancel", "Cancel"}}));
  }
}

// One value that isn't a string fails the whole table, even beside a good one. These messages are
// compared in full and carry the file name without a line number.
TEST(StringsTablePlist, NonStringValuesAndOtherRootsAreErrors) {
  Dictionary withNumber;
  withNumber.set("ok", "fine");
  withNumber.set("count", 3);
  struct Case {
    Value root;
    const char* message;
  } cases[] = {
      {Value(withNumber), "t.strings: the value of \"count\" is a integer, expected a string"},
      {Value(Array{Value("x")}), "t.strings: root is array, expected a dictionary"},
  };
  for (const Case& c : cases) {
    for (PlistFormat f : {PlistFormat::Binary, PlistFormat::Xml}) {
      Result<StringsTable> t = parseStringsTable(*serializePlist(c.root, f), "t.strings");
      ASSERT_FALSE(t);
      EXPECT_EQ(t.error().message, c.message);
    }
  }
}

TEST(StringsTableLookup, MissingKeyGivesTheKey) {
  StringsTable t;
  t.set("a", "A");
  EXPECT_EQ(t.lookup("a"), "A");
  // lookup falls back to the key itself, while find tells a missing key apart by returning null.
  EXPECT_EQ(t.lookup("b"), "b");
  EXPECT_EQ(t.find("b"), nullptr);
  EXPECT_EQ(StringsTable{}.lookup("download"), "download");
}

TEST(StringsTableSerialize, ReadsBackEqual) {
  StringsTable t;
  t.set("plain", "text");
  t.set("quote\"and\\slash", "line\nbreak\ttab\rreturn");
  // The explicit length keeps the NUL and the text after it; without it the value would end after
  // two characters.
  t.set("controls", std::string("\x01\x7F\0end", 6));
  t.set("\xE4\xB8\xAD", "\xF0\x9F\x8E\xAC");
  t.set("", "empty key");
  Result<StringsTable> back = parseStringsTable(serializeStringsTable(t), "round");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, t);
}

TEST(StringsTableFile, ReadErrorsNameThePath) {
  TempDir dir;
  writeBytes(dir.file("Bad.strings"), "\"a\" = \"b\"\n");
  Result<StringsTable> bad = readStringsTable(dir.file("Bad.strings"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message.rfind(dir.file("Bad.strings") + ":1: ", 0), 0u) << bad.error().message;
  Result<StringsTable> missing = readStringsTable(dir.file("None.strings"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find(dir.file("None.strings")), std::string::npos);
}

}  // namespace
}  // namespace fdn
