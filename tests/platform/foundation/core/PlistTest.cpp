/*
 * Checks reading and writing property lists in binary and XML form. Sample values go through
 * serializePlist and parsePlist and must come back equal; handmade bytes from the helpers here and
 * from test_plists cover damaged, deeply nested and shared structures. Errors come back in a
 * Result or Status whose message starts with or contains the source name, and the tests match
 * parts of that text. The file tests work in a TempDir and also check that a failed write keeps
 * the old content. The last tests cover Dictionary and the constructors of Value without any
 * serializing.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <limits>

#include "PlistShapes.h"
#include "TempDir.h"
#include "foundation/core/Plist.h"

namespace fdn {
namespace {

// Builds a dictionary with values at the edges of their types. The flag chooses dates without
// fractions, which the XML form needs for an equal result after reading.
Dictionary sampleDictionary(bool wholeSecondDates) {
  Dictionary inner;
  // The keys are deliberately out of alphabetical order, so sorting them anywhere on the way would
  // show.
  inner.set("zeta", 1);
  inner.set("alpha", 2);
  inner.set("mid", 3);
  Dictionary d;
  d.set("yes", true);
  d.set("no", false);
  d.set("zero", 0);
  d.set("negative", -5);
  d.set("min", std::numeric_limits<std::int64_t>::min());
  d.set("max", std::numeric_limits<std::int64_t>::max());
  d.set("byte boundary", 255);
  d.set("third", 1.0 / 3.0);
  // The smallest positive double; a text form with too few digits, or one that flushes tiny values
  // to zero, would lose it.
  d.set("tiny", 5e-324);
  d.set("empty", "");
  d.set("text", "<a & b> \"quoted\"");
  d.set("unicode", "caf\xC3\xA9 \xF0\x9F\x8E\xAC \xE4\xB8\xAD");
  // A zero byte in front shows that the length is carried along and that data is not treated as a
  // C string.
  d.set("bytes", Data{0x00, 0xFF, 0x10, 0x80});
  d.set("no bytes", Data{});
  d.set("when", Date{wholeSecondDates ? 1798761600.0 : 1798761600.25});
  // Property lists count dates from 2001-01-01, second 978307200 since 1970, so this one is stored
  // as a negative number.
  d.set("before 2001", Date{wholeSecondDates ? 900000000.0 : 900000000.5});
  d.set("list", Array{Value(1), Value("two"), Value(Array{}), Value(Dictionary{})});
  d.set("ordered", inner);
  return d;
}

class PlistRoundTrip : public ::testing::TestWithParam<PlistFormat> {};

TEST_P(PlistRoundTrip, EveryTypeAndKeyOrderSurvive) {
  // The XML form keeps whole seconds of dates only.
  Value original(sampleDictionary(GetParam() == PlistFormat::Xml));
  Result<std::string> bytes = serializePlist(original, GetParam());
  ASSERT_TRUE(bytes) << bytes.error().message;
  Result<Value> back = parsePlist(*bytes, "sample");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, original);
  std::vector<std::string> order;
  // The order is compared on its own, so the check does not depend on whether == looks at it.
  for (const auto& e : *back->asDictionary()->find("ordered")->asDictionary()) order.push_back(e.first);
  EXPECT_EQ(order, (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

// The root need not be a dictionary: a bool, a number, a string and an array must each survive
// both forms.
TEST_P(PlistRoundTrip, ScalarRoots) {
  for (const Value& v : {Value(true), Value(42), Value("just text"), Value(Array{Value(1.5)})}) {
    Result<std::string> bytes = serializePlist(v, GetParam());
    ASSERT_TRUE(bytes) << bytes.error().message;
    Result<Value> back = parsePlist(*bytes, "scalar");
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, v);
  }
}

// Runs each PlistRoundTrip test once per form; the lambda gives the runs readable names in place
// of numbers.
INSTANTIATE_TEST_SUITE_P(Forms, PlistRoundTrip, ::testing::Values(PlistFormat::Binary, PlistFormat::Xml),
                         [](const auto& info) { return info.param == PlistFormat::Binary ? "Binary" : "Xml"; });

TEST(PlistFormat, BinaryIsWhatTheDeviceWrites) {
  Result<std::string> bin = serializePlist(Value(Dictionary{}), PlistFormat::Binary);
  Result<std::string> xml = serializePlist(Value(Dictionary{}), PlistFormat::Xml);
  ASSERT_TRUE(bin && xml);
  // The two detectors work on the bytes alone, and even an empty dictionary must carry enough to
  // be recognised.
  EXPECT_TRUE(looksLikeBinaryPlist(*bin));
  EXPECT_TRUE(looksLikeXmlPlist(*xml));
}

TEST(PlistFormat, FractionalDateJustBefore2001ReadsOneSecondLate) {
  // A known limit of the parser's date accessor, stated in Plist.h.
  Value v(Date{kReferenceDateSince1970 - 0.5});
  Result<std::string> bytes = serializePlist(v, PlistFormat::Binary);
  ASSERT_TRUE(bytes);
  Result<Value> back = parsePlist(*bytes, "d");
  ASSERT_TRUE(back);
  // Half a second before the reference date is stored as -0.5 and read as +0.5. The test pins
  // this, so a change in the parser's behaviour will show up here.
  EXPECT_DOUBLE_EQ(back->asDate()->secondsSince1970, kReferenceDateSince1970 + 0.5);
}

// The offset table and the trailer stand at the end of a binary property list, so half the bytes
// means both are gone while the start still looks valid.
std::string truncatedBinary() {
  Result<std::string> bytes = serializePlist(Value(sampleDictionary(true)), PlistFormat::Binary);
  return bytes->substr(0, bytes->size() / 2);
}

std::string corruptTrailer() {
  Result<std::string> bytes = serializePlist(Value(sampleDictionary(true)), PlistFormat::Binary);
  std::string b = *bytes;
  // The trailer is the last 32 bytes, and its second half holds the root's object number and the
  // position of the offset table. Filled with 0xFF, both point far beyond the file.
  for (std::size_t i = b.size() - 16; i < b.size(); ++i) b[i] = '\xFF';
  return b;
}

// A dictionary whose key, a UTF-16 string, holds U+0000: once enough to abort
// the process inside the parser's key accessor.
std::string nulKeyBinary() {
  const unsigned char bytes[] = {
      0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd2, 0x01, 0x02, 0x03, 0x04, 0x56, 0x63, 0x61, 0x6e,
      0x58, 0x63, 0x3b, 0x65, 0x00, 0x00, 0x40, 0x76, 0x6c, 0x6f, 0x61, 0x64, 0x56, 0x43, 0x61, 0x0c, 0x6c,
      0x65, 0x63, 0xa0, 0x00, 0x6e, 0x00, 0x00, 0x93, 0x90, 0x9e, 0x64, 0x08, 0x0d, 0x14, 0x1d, 0x24, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2d};
  // The size is passed because the bytes contain zeros, at which a string built from the pointer
  // alone would end.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The same, with the key placed inside the file's header: the parser takes an
// object at any offset before the offset table. The key is the 9 UTF-16 units
// from offset 4 on, the fifth of them U+0000.
std::string nulKeyInHeaderBinary() {
  const unsigned char bytes[] = {
      0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02, 0x09, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x03, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// An input and a part of the message it must produce.
struct BadInput {
  const char* name;
  std::string bytes;
  const char* message;
};

TEST(PlistRead, BadInputsGiveAnErrorNamingTheSource) {
  const BadInput cases[] = {
      {"empty", "", "empty, not a property list"},
      {"plain text", "hello, world", "not a property list"},
      {"old-style text", "{ a = b; }", "not a property list"},
      {"truncated binary", truncatedBinary(), "damaged binary property list"},
      {"magic only", "bplist00", "damaged binary property list"},
      {"corrupt trailer", corruptTrailer(), "damaged binary property list"},
      {"key holding NUL", nulKeyBinary(), "NUL character"},
      {"key holding NUL inside the header", nulKeyInHeaderBinary(), "NUL character"},
      {"unclosed XML", "<?xml version=\"1.0\"?><plist><dict><key>a</key>", "malformed XML property list"},
      {"mismatched XML", "<plist><array><string>x</array></plist>", "malformed XML property list"},
  };
  for (const BadInput& c : cases) {
    // The second argument is a label for messages, not a file that gets opened; it must appear in
    // front of the error.
    Result<Value> r = parsePlist(c.bytes, "/prefs/app.plist");
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message.find("/prefs/app.plist: "), std::string::npos) << c.name;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << c.name << ": " << r.error().message;
  }
}

TEST(PlistRead, WrongRootTypeForDictionary) {
  Result<std::string> bytes = serializePlist(Value(Array{Value(1)}), PlistFormat::Binary);
  ASSERT_TRUE(bytes);
  Result<Dictionary> d = parsePlistDictionary(*bytes, "list.plist");
  ASSERT_FALSE(d);
  // The whole message is compared, so the source, the type found and the type wanted are all fixed
  // here.
  EXPECT_EQ(d.error().message, "list.plist: root is array, expected a dictionary");
}

TEST(PlistRead, KeyedArchiveUidIsRefused) {
  // Built with libplist directly because this needs a UID node, which keyed archives use to refer
  // to objects.
  plist_t dict = plist_new_dict();
  // The dictionary takes over the UID node, so freeing the dictionary below releases both.
  plist_dict_set_item(dict, "root", plist_new_uid(1));
  char* out = nullptr;
  uint32_t len = 0;
  plist_to_bin(dict, &out, &len);
  // The bytes are copied before the library's buffer is released; the parse afterwards works on
  // the copy.
  std::string bytes(out, len);
  plist_to_bin_free(out);
  plist_free(dict);
  Result<Value> r = parsePlist(bytes, "archive");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("UID"), std::string::npos);
}

// How deep arrays nest down the first item, and the integer at the bottom.
std::pair<int, std::int64_t> depthAndLeaf(const Value& v) {
  // Follows the first item alone, so [[7]] gives depth 2 and leaf 7. It uses a loop, not
  // recursion, so depth costs no stack. A leaf of -1 means an empty array or something other than
  // an integer.
  int depth = 0;
  const Value* at = &v;
  while (const Array* a = at->asArray()) {
    if (a->empty()) return {depth, -1};
    at = &a->front();
    ++depth;
  }
  return {depth, at->asInteger() ? *at->asInteger() : -1};
}

// Integers reached when every reference is followed.
std::size_t leaves(const Value& v) {
  // Counts any value that is not an array as 1 and an empty array as 0. An array reached by two
  // references is walked twice, so the time grows with the expanded size; use it on small results.
  const Array* a = v.asArray();
  if (!a) return 1;
  std::size_t n = 0;
  for (const Value& item : *a) n += leaves(item);
  return n;
}

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct ShapeCase {
  const char* name;
  std::string bytes;
  const char* error;  // nullptr: read, with leafDepth arrays above the integer 7
  int leafDepth = 0;
};

// Each of these used to overflow the stack inside the parser, spin, or read fine.
TEST(PlistRead, NestingIsMeasuredBeforeTheParserRecurses) {
  using namespace test_plists;
  // More opening tags than the limit of 512. Placed in a comment, a CDATA section or a declaration
  // they are plain text, so the document using them must still measure as one level.
  const std::string hidden = repeat("<array>", 600);
  const ShapeCase cases[] = {
      {"binary, 100000 deep", deepBinaryArray(100000), "nesting deeper than 512 levels"},
      {"binary, one past the limit", deepBinaryArray(513), "nesting deeper than 512 levels"},
      {"binary, at the limit", deepBinaryArray(512), nullptr, 512},
      // The parser takes counts and references wider than 8 bytes by their last 8.
      {"binary, 100000 deep, counts 16 bytes wide", deepBinaryArray(100000, 4, 16), "nesting deeper than 512 levels"},
      {"binary, 100000 deep, references 16 bytes wide", deepBinaryArray(100000, 16), "nesting deeper than 512 levels"},
      {"binary, at the limit, all 16 bytes wide", deepBinaryArray(512, 16, 16), nullptr, 512},
      {"binary, a reference past the last object", [] {
         // The file holds two objects, an integer and an array, so a reference five past the
         // integer names neither of them.
         BinaryPlist b;
         b.array({b.integer(1) + 5});
         return b.bytes(1);
       }(), "damaged binary property list"},
      {"XML, 1000000 deep", deepXmlArray(1000000), "nesting deeper than 512 levels"},
      {"XML, one past the limit", deepXmlArray(513), "nesting deeper than 512 levels"},
      {"XML, at the limit", deepXmlArray(512), nullptr, 512},
      {"XML, tags in a comment, a CDATA section and a declaration",
       "<?xml version=\"1.0\"?><!DOCTYPE plist [<!-- " + hidden + " -->]><plist><array><!-- " +
           hidden + "<array> --><string><![CDATA[" + hidden + "]]></string><integer>7</integer></array></plist>",
       nullptr, 1},
      {"XML, empty elements side by side",
       "<plist><array>" + repeat("<array/>", 1000) + repeat("<dict/>", 1000) + "</array></plist>", nullptr, 1},
      // Quotes as the parser reads them: double quotes hide what they hold, single ones do not.
      {"XML, arrays after a single-quoted attribute",
       "<plist a='x>" + repeat("<array>", 100000) + repeat("</array>", 100000) + "'></plist>",
       "nesting deeper than 512 levels"},
      {"XML, end tags inside double quotes in a processing instruction",
       "<plist>" + repeat("<array><?x \"?></array>\"?>", 100000) + repeat("</array>", 100000) + "</plist>",
       "nesting deeper than 512 levels"},
      {"XML, a double-quoted bracket in the document type",
       "<!DOCTYPE plist \"[\"><plist>" + repeat("<array>", 100000) + repeat("</array>", 100000) + "</plist>]>",
       "nesting deeper than 512 levels"},
      {"binary array holding itself", selfHoldingBinaryArray(), "a container holds itself"},
      {"binary arrays shared 64 levels down", sharedBinaryArrays(64), "too many values"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Value> r = parsePlist(c.bytes, "outside.plist");
    if (c.error) {
      ASSERT_FALSE(r);
      // rfind at position 0 tests that the message begins with the source name, a stricter check
      // than finding it somewhere.
      EXPECT_EQ(r.error().message.rfind("outside.plist: ", 0), 0u) << r.error().message;
      EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    // An empty array on the first path adds no level of its own. With a thousand empty arrays side
    // by side, the outer one counts 1, the first inner one ends the walk, and the depth is 1.
    EXPECT_EQ(depthAndLeaf(*r).first, c.leafDepth);
  }
}

TEST(PlistRead, SharedContainersAreCopiedForEveryReference) {
  Result<Value> r = parsePlist(test_plists::sharedBinaryArrays(10), "shared");
  ASSERT_TRUE(r) << r.error().message;
  // Each level refers to the one below it twice, so 10 levels expand to 2 to the power 10, or
  // 1024, integers. At 64 levels the same doubling could never be stored, which is why the table
  // above expects "too many values" for that input.
  EXPECT_EQ(leaves(*r), 1024u);
  EXPECT_EQ(depthAndLeaf(*r), std::make_pair(10, std::int64_t{7}));
}

TEST(PlistRead, LongArraysAndDictionariesKeepEveryEntryInOrder) {
  // More than 65535, so object references no longer fit in two bytes and the counts need a wider
  // form as well.
  constexpr std::uint32_t kCount = 100000;
  Result<Dictionary> list = parsePlistDictionary(test_plists::countingBinaryArray("values", kCount), "long");
  ASSERT_TRUE(list) << list.error().message;
  const Value* values = list->find("values");
  // Both the key and its type are checked before the loop below dereferences them.
  ASSERT_TRUE(values && values->asArray());
  ASSERT_EQ(values->asArray()->size(), kCount);
  for (std::uint32_t i = 0; i < kCount; ++i)
    ASSERT_EQ(*(*values->asArray())[i].asInteger(), i) << "at " << i;

  test_plists::BinaryPlist b;
  std::vector<std::pair<test_plists::BinaryPlist::Ref, test_plists::BinaryPlist::Ref>> entries;
  // C++ does not fix which of the two arguments is built first, so a key and its value may be
  // stored in either order. The references tie them together, so the result is the same.
  for (std::uint32_t i = 0; i < kCount; ++i) entries.emplace_back(b.string("k" + std::to_string(i)), b.integer(i));
  Result<Dictionary> dict = parsePlistDictionary(b.bytes(b.dictionary(entries)), "wide");
  ASSERT_TRUE(dict) << dict.error().message;
  ASSERT_EQ(dict->size(), kCount);
  // Walks the dictionary and expects k0, k1, k2 and so on, so the order in the file must be kept,
  // not just the set of keys.
  std::uint32_t i = 0;
  for (const auto& [key, value] : *dict) {
    ASSERT_EQ(key, "k" + std::to_string(i));
    ASSERT_EQ(*value.asInteger(), i);
    ++i;
  }
}

TEST(PlistRead, FileErrorsNameThePath) {
  TempDir dir;
  Result<Value> missing = readPlistFile(dir.file("absent.plist"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find(dir.file("absent.plist")), std::string::npos);
  // A folder opens differently from a missing file, so it must be refused by the check for a
  // regular file.
  Result<Value> folder = readPlistFile(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().message.find("not a regular file"), std::string::npos);
}

// A value that cannot be written and a part of the message expected for it.
struct Unwritable {
  const char* name;
  Value value;
  const char* message;
};

TEST(PlistWrite, ValuesWithoutAPropertyListFormAreRefused) {
  Value nested(Array{});
  // Wraps an empty array 600 times, which makes 601 levels, past the limit of 512 that reading has
  // too.
  for (int i = 0; i < 600; ++i) nested = Value(Array{nested});
  Dictionary badKey;
  // The byte 0xFF does not occur in valid UTF-8. Keys are checked separately from strings and have
  // their own message.
  badKey.set("\xFF", 1);
  const Unwritable cases[] = {
      {"null root", Value(), "null has no property-list form"},
      {"null in array", Value(Array{Value(1), Value()}), "null has no property-list form"},
      {"NUL in string", Value(std::string("a\0b", 3)), "NUL"},
      {"bad UTF-8 string", Value("\xC3\x28"), "not valid UTF-8"},
      {"bad UTF-8 key", Value(badKey), "dictionary key is not valid UTF-8"},
      {"date too late", Value(Date{4e9}), "date outside"},
      {"date not finite", Value(Date{std::numeric_limits<double>::infinity()}), "date outside"},
      {"too deep", nested, "nesting deeper"},
  };
  for (const Unwritable& c : cases) {
    // Both forms must refuse the same values, including those that one of them could hold, so that
    // choosing a form does not change what can be saved.
    for (PlistFormat f : {PlistFormat::Binary, PlistFormat::Xml}) {
      Result<std::string> r = serializePlist(c.value, f);
      ASSERT_FALSE(r) << c.name;
      EXPECT_NE(r.error().message.find(c.message), std::string::npos) << c.name << ": " << r.error().message;
    }
  }
}

TEST(PlistWrite, FailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  std::string path = dir.file("prefs.plist");
  Dictionary old;
  old.set("kept", true);
  ASSERT_TRUE(writePlistFile(path, Value(old)));
  std::string before = readBytes(path);
  // The null inside the array has no property-list form, so the write fails because of its content
  // and not because of the file system.
  Status st = writePlistFile(path, Value(Array{Value()}));
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find(path), std::string::npos);
  // The old file must be unchanged byte for byte, so nothing may touch it before the new content
  // is complete.
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"prefs.plist"});
}

TEST(PlistWrite, ReplacesAndReadsBack) {
  TempDir dir;
  std::string path = dir.file("p.plist");
  for (int round = 0; round < 3; ++round) {
    Dictionary d;
    d.set("round", round);
    // The rounds alternate binary, XML, binary over the same path. The reader is not told the
    // form, so it must recognise it from the content each time.
    ASSERT_TRUE(writePlistFile(path, Value(d), round % 2 ? PlistFormat::Xml : PlistFormat::Binary));
    Result<Dictionary> back = readDictionaryFile(path);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, d);
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"p.plist"});
}

TEST(PlistValue, DictionarySetReplacesInPlaceAndEraseRemoves) {
  Dictionary d;
  d.set("a", 1);
  d.set("b", 2);
  d.set("a", "again");
  ASSERT_EQ(d.size(), 2u);
  // Setting an existing key changes its value and keeps its place, so "a" still comes before "b"
  // after the second set.
  EXPECT_EQ(d.begin()->first, "a");
  EXPECT_EQ(*d.find("a")->asString(), "again");
  EXPECT_TRUE(d.erase("a"));
  // erase reports whether the key was there, so a second call gives false and is not an error.
  EXPECT_FALSE(d.erase("a"));
  EXPECT_EQ(d.find("a"), nullptr);
  EXPECT_EQ(d.size(), 1u);
}

TEST(PlistValue, DictionaryFromEntriesActsLikeSettingThemInTurn) {
  using Entries = std::vector<Dictionary::Entry>;
  const Entries cases[] = {
      {},
      {{"a", 1}, {"b", 2}},
      {{"a", 1}, {"b", 2}, {"a", 3}},
      {{"x", 1}, {"x", 2}, {"x", 3}},
      // Long keys live outside the string; short ones inside it.
      {{std::string(40, 'k'), 1}, {"s", 2}, {std::string(40, 'k'), 3}, {"s", 4}, {"t", 5}},
  };
  // A repeated key keeps its first place and takes its last value: a=1, b=2, a=3 must end as a=3,
  // b=2. Calling set in turn gives the expected dictionary, so the faster route cannot drift from
  // it.
  for (const Entries& entries : cases) {
    Dictionary expected;
    for (const auto& [key, value] : entries) expected.set(key, value);
    EXPECT_EQ(Dictionary::fromEntries(entries), expected) << entries.size() << " entries";
  }
}

TEST(PlistValue, ConstructorsPickTheIntendedType) {
  EXPECT_EQ(Value(true).type(), Value::Type::Bool);
  EXPECT_EQ(Value(7).type(), Value::Type::Integer);
  EXPECT_EQ(Value(7u).type(), Value::Type::Integer);
  EXPECT_EQ(Value(7.0).type(), Value::Type::Real);
  // A string literal decays to a pointer, and C++ prefers turning a pointer into bool over
  // building a std::string. Without a constructor for const char* this would become a Bool.
  EXPECT_EQ(Value("x").type(), Value::Type::String);
  EXPECT_EQ(Value().type(), Value::Type::Null);
}

}  // namespace
}  // namespace fdn
