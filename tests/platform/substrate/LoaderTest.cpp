// The tweak loader's filters and the loading of matching libraries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/Class.h"
#include "substrate/TweakLoader.h"

namespace fs = std::filesystem;
using substrate::Verdict;

namespace {

// Wraps a filter body in the smallest property list around a Filter dictionary. The body goes in
// as raw XML, so callers can join several lists and a Mode key, and an empty body gives a Filter
// dictionary with no entries.
std::string filterPlist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Filter</key><dict>" +
         body + "</dict></dict></plist>";
}

// Builds one key with its array of strings as XML text to be joined into a filterPlist body. Items
// are not escaped, so they must hold no markup characters such as & or <.
std::string list(const char* key, std::vector<std::string> items) {
  std::string s = std::string("<key>") + key + "</key><array>";
  for (auto& i : items) s += "<string>" + i + "</string>";
  return s + "</array>";
}

// The made-up process that the filters are matched against: two loaded bundles, one executable
// name and a class lookup. The lookup asks the runtime at the moment it is called, so a Classes
// filter sees the classes registered by then.
substrate::ProcessIdentity host() {
  return {{"com.example.host", "com.example.widgets"},
          "HostApp",
          [](const std::string& name) { return objc_getClass(name.c_str()) != nullptr; }};
}

struct FilterCase {
  const char* what;
  std::string plist;
  Verdict verdict;
};

// Without a Mode key every list present has to match, so the host's bundle together with the
// executable "Other" fails. With Mode set to Any one matching list is enough: "com.other" misses,
// "HostApp" hits, and the verdict is Pass. A filter without lists is Invalid rather than a match
// for every process.
TEST(Filter, DecidesByEveryListPresentOrAnyOne) {
  const FilterCase cases[] = {
      {"bundle match", filterPlist(list("Bundles", {"com.example.host"})), Verdict::Pass},
      {"loaded bundle match", filterPlist(list("Bundles", {"com.example.widgets"})), Verdict::Pass},
      {"bundle miss", filterPlist(list("Bundles", {"com.other.app"})), Verdict::Fail},
      {"executable match", filterPlist(list("Executables", {"HostApp"})), Verdict::Pass},
      {"class match", filterPlist(list("Classes", {"NSObject"})), Verdict::Pass},
      {"class miss", filterPlist(list("Classes", {"NoSuchClassHere"})), Verdict::Fail},
      {"all lists must match",
       filterPlist(list("Bundles", {"com.example.host"}) + list("Executables", {"Other"})), Verdict::Fail},
      {"mode any",
       filterPlist(list("Bundles", {"com.other"}) + list("Executables", {"HostApp"}) +
                   "<key>Mode</key><string>Any</string>"),
       Verdict::Pass},
      {"mode any, none match",
       filterPlist(list("Bundles", {"com.other"}) + "<key>Mode</key><string>Any</string>"), Verdict::Fail},
      {"empty filter", filterPlist(""), Verdict::Invalid},
      {"no Filter key", "<plist version=\"1.0\"><dict/></plist>", Verdict::Invalid},
      {"not a plist", "this is not a property list", Verdict::Invalid},
      {"empty file", "", Verdict::Invalid},
  };
  for (const auto& c : cases) {
    // The identity is built afresh for each case, so no case depends on an earlier one.
    auto r = substrate::evaluateFilter(c.plist, host());
    EXPECT_EQ(r.verdict, c.verdict) << c.what << ": " << r.reason;
  }
}

// {"Filter": {"Bundles": [id]}} in the binary form, with the id as ASCII or
// as UTF-16 (as the form keeps text that is not ASCII); either may hold a NUL.
// Ids of up to 127 characters.
enum class Text { Ascii, Utf16 };

// Writes the bytes by hand so that the test decides exactly how the id is stored, including a NUL
// that an XML text could not carry. The result is a header, six objects, a table with the offset
// of each object, and the trailer.
std::string binaryBundlesFilter(const std::string& id, Text text) {
  std::string string;
  if (text == Text::Ascii) {
    // The low four bits of the marker are all set, which means that the length follows as an
    // integer object: 0x10 announces one byte, then comes the length itself.
    string = std::string("\x5F\x10", 2) + char(id.size()) + id;
  } else {
    // The length counts UTF-16 units, not bytes, so a 16-character id has length 16 but takes 32
    // bytes.
    string = std::string("\x6F\x10", 2) + char(id.size());
    // Units are stored high byte first, so an ASCII character becomes a zero byte followed by the
    // character.
    for (char c : id) string += std::string(1, '\0') + c;
  }
  // Objects refer to each other by their index here: 0 is the top dictionary, mapping key 1 to
  // value 2, which maps key 3 to the array 4, whose one item is string 5. Changing the order means
  // changing these references too. The marker and the text are separate literals because F and B
  // are hex digits and would be read as part of the escape.
  const std::string objects[] = {"\xD1\x01\x02", "\x56" "Filter", "\xD1\x03\x04",
                                 "\x57" "Bundles", "\xA1\x05", string};
  std::string out = "bplist00", offsets;
  for (const auto& o : objects) {
    // Taken before the object is appended, so it is the object's start. The first is 8, just after
    // the header, and the second is 11, as the top dictionary takes three bytes.
    offsets += char(out.size());
    out += o;
  }
  // For "com.example.host" the string object starts at 31 and takes 19 bytes in ASCII, so the
  // table is at 50; in UTF-16 it takes 35 bytes and the table is at 66.
  const char tableAt = char(out.size());
  out += offsets;
  // Trailer: 1-byte offsets and references, 6 objects, top object 0, table offset.
  out += std::string("\0\0\0\0\0\0\x01\x01", 8) + std::string(7, '\0') + '\x06' +
         std::string(8, '\0') + std::string(7, '\0') + tableAt;
  return out;
}

// libplist cuts an ASCII string at its first NUL, so "com.example.host\0x"
// would pass for the host's own id: a filter holding such a string is refused.
TEST(Filter, ABinaryStringWithANulInsideMakesTheFilterInvalid) {
  using namespace std::string_literals;
  for (Text text : {Text::Ascii, Text::Utf16}) {
    const char* form = text == Text::Ascii ? "ASCII" : "UTF-16";
    // The same bytes without a NUL have to pass first. This shows that the hand-made list is well
    // formed, so the Invalid below comes from the NUL and not from a mistake in the builder.
    EXPECT_EQ(substrate::evaluateFilter(binaryBundlesFilter("com.example.host", text), host()).verdict,
              Verdict::Pass) << form;
    // The s suffix keeps all 18 characters; a plain literal turned into a string would end at the
    // NUL and give the host's id again.
    auto withNul = substrate::evaluateFilter(binaryBundlesFilter("com.example.host\0x"s, text), host());
    EXPECT_EQ(withNul.verdict, Verdict::Invalid) << form << ": " << withNul.reason;
  }
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("loader-test-" + std::to_string(::getpid()));
    // A run that was cut short may have left a folder under a reused process id, and its files
    // would add reports to this test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Copies a built fixture library into the folder under the tweak name "as", and writes its
  // filter beside it when one is given. A null filter leaves the library without a plist, which
  // differs from an empty one. Use each name once per test: the copy throws if the file is already
  // there.
  void install(const std::string& fixture, const std::string& as, const std::string* filter) {
    fs::copy_file(fs::path(FIXTURE_DIR) / (fixture + ".so"), dir_ / (as + ".so"));
    if (filter) std::ofstream(dir_ / (as + ".plist")) << *filter;
  }
  fs::path dir_;
};

TEST_F(Loader, LoadsMatchingTweaksAlphabeticallyAndReportsTheRest) {
  std::string match = filterPlist(list("Bundles", {"com.example.host"}));
  std::string miss = filterPlist(list("Bundles", {"com.other.app"}));
  std::string broken = "<plist><dict><key>Filter";
  // Installed out of alphabetical order, so that the order of the reports below cannot simply be
  // the order of creation.
  install("MarkerB", "Beta", &match);
  install("MarkerA", "Alpha", &miss);
  install("MarkerC", "Gamma", &broken);
  install("MarkerD", "Delta", nullptr);
  // Its filter matches, so the loader gets as far as opening the library, and the failure comes
  // from that step.
  std::ofstream(dir_ / "Epsilon.so") << "not a shared library";
  std::ofstream(dir_ / "Epsilon.plist") << match;
  std::vector<std::string> lines;
  auto reports = substrate::loadTweaks(dir_.string(), host(), [&](const std::string& l) { lines.push_back(l); });

  // Stops the test here on a wrong count, since the checks below index the reports.
  ASSERT_EQ(reports.size(), 5u);
  std::vector<std::string> order;
  for (auto& r : reports) order.push_back(r.library);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha.so", "Beta.so", "Delta.so", "Epsilon.so", "Gamma.so"}));
  EXPECT_FALSE(reports[0].loaded);
  EXPECT_TRUE(reports[1].loaded) << reports[1].reason;
  EXPECT_FALSE(reports[2].loaded);
  EXPECT_NE(reports[2].reason.find("no filter"), std::string::npos);
  EXPECT_FALSE(reports[3].loaded);
  EXPECT_NE(reports[3].reason.find("failed to load"), std::string::npos);
  EXPECT_FALSE(reports[4].loaded);
  EXPECT_NE(reports[4].reason.find("invalid filter"), std::string::npos);
  // One log line for each library, whether it was loaded or not.
  EXPECT_EQ(lines.size(), 5u);

  // Looks for the effect in the runtime itself and not just in the report: the class of the one
  // matching library exists, and those of the skipped libraries do not.
  EXPECT_NE(objc_getClass("Loaded_B"), nullptr) << "the load-time entry ran";
  EXPECT_EQ(objc_getClass("Loaded_A"), nullptr);
  EXPECT_EQ(objc_getClass("Loaded_C"), nullptr);
  EXPECT_EQ(objc_getClass("Loaded_D"), nullptr);
}

// Opening a FIFO waits for a writer: neither a filter nor a library is opened
// unless it is a regular file, and the report says which one was not.
TEST_F(Loader, WhatIsNoRegularFileIsSkippedWithoutWaiting) {
  std::string match = filterPlist(list("Bundles", {"com.example.host"}));
  // A real library whose filter is the FIFO made next, so only the filter stands in the way of
  // loading it.
  install("MarkerA", "Piped", nullptr);
  ASSERT_EQ(::mkfifo((dir_ / "Piped.plist").c_str(), 0644), 0);
  // Here the filter is a regular, matching file, so the refusal has to come from the library. The
  // same goes for Folder below, where the .so is a directory.
  std::ofstream(dir_ / "Fifo.plist") << match;
  ASSERT_EQ(::mkfifo((dir_ / "Fifo.so").c_str(), 0644), 0);
  fs::create_directories(dir_ / "Folder.so");
  std::ofstream(dir_ / "Folder.plist") << match;
  // The log callback may be null; the reports are returned all the same.
  auto reports = substrate::loadTweaks(dir_.string(), host(), nullptr);

  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].library, "Fifo.so");
  EXPECT_EQ(reports[0].reason, "the library is not a regular file");
  EXPECT_EQ(reports[1].library, "Folder.so");
  EXPECT_EQ(reports[1].reason, "the library is not a regular file");
  EXPECT_EQ(reports[2].library, "Piped.so");
  EXPECT_EQ(reports[2].reason, "unreadable filter Piped.plist: cannot read '" + (dir_ / "Piped.plist").string() +
                                   "': not a regular file");
  for (const auto& r : reports) EXPECT_FALSE(r.loaded) << r.library;
  // Classes belong to the whole process, so this check holds only while no test in this program
  // loads MarkerA. The test above installs it with a filter that misses.
  EXPECT_EQ(objc_getClass("Loaded_A"), nullptr);
}

// A folder that does not exist gives an empty result, not an exception or a report.
TEST_F(Loader, AMissingFolderLoadsNothing) {
  auto reports = substrate::loadTweaks((dir_ / "absent").string(), host(), nullptr);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
