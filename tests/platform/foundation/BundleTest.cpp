// Bundles: what counts as one, resources, Info.plist, and text lookup through
// the preferred languages, the development region and the key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "PlistShapes.h"
#include "ScratchDevice.h"
#include "foundation/NSBundle.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSString.h"
#include "foundation/core/Plist.h"

namespace {

// Exercises NSBundle on a scratch device: looking up text through language tables, opening bundles
// by path, and finding resources in the main bundle. The text tests share one bundle whose keys
// are spread over several languages, so the text that comes back shows which table answered. They
// set AppleLanguages through DeviceSettings before a lookup, or leave it unset to get the default.
// Calls go partly through selectors with msg and partly straight to the C++ methods, so both ways
// in are covered.
const std::string kBundle = "/var/jb/Library/Application Support/Vantor.bundle";

// A bundle whose development region is French, with German, French and
// English tables that each hold some of the keys.
class TextBundle : public testing::Test {
 protected:
  void SetUp() override {
    fdn::Dictionary info;
    info.set("CFBundleIdentifier", "com.example.vantor");
    info.set("CFBundleDevelopmentRegion", "fr");
    // The empty write puts the file and its folders in place, since writePlistFile is then given
    // the path on the host and not the one on the device.
    device.write(kBundle + "/Info.plist", "");
    ASSERT_TRUE(fdn::writePlistFile(device.host(kBundle + "/Info.plist"), info, fdn::PlistFormat::Xml).ok());
    // CANCEL differs between German and French, SAVED is in French alone and SAVE_FAILED in
    // English alone; the expectations below depend on this split.
    device.write(kBundle + "/de.lproj/Localizable.strings",
                 "/* German */\n\"VIDEO\" = \"Video\";\n\"CANCEL\" = \"Abbrechen\";\n");
    device.write(kBundle + "/fr.lproj/Localizable.strings",
                 "\"VIDEO\" = \"Vidéo\";\n\"SAVED\" = \"Enregistré\";\n\"CANCEL\" = \"Annuler\";\n");
    device.write(kBundle + "/en.lproj/Localizable.strings", "\"SAVE_FAILED\" = \"Save failed\";\n");
    device.write(kBundle + "/de.lproj/Menu.strings", "\"CANCEL\" = \"Zurück\";\n");
  }

  std::string text(const char* key, const char* value = nullptr, const char* table = nullptr) {
    auto bundle = NSBundle::bundleWithPath(ns(kBundle));
    // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(bundle);
    auto s = msg<NSString*>(bundle, "localizedStringForKey:value:table:", ns(key),
                            value ? ns(value) : nullptr, table ? ns(table) : nullptr);
    return textOf(s.get());
  }

  ScratchDevice device;
};

// For German, SAVED is missing from the de table and is found in fr, the development region.
// SAVE_FAILED is in neither, so the key itself comes back, unless "en" is also preferred. A named
// table does not fall back to the default one: VIDEO in Menu gives "VIDEO" although the German
// Localizable table has it. An empty value counts as none.
TEST_F(TextBundle, PreferredLanguageThenDevelopmentRegionThenKey) {
  struct Case {
    std::vector<fdn::Value> languages;
    const char* key;
    const char* value;
    const char* table;
    std::string expected;
  } cases[] = {
      {{"de"}, "VIDEO", nullptr, nullptr, "Video"},
      {{"de"}, "SAVED", nullptr, nullptr, "Enregistré"},  // only in the development region
      {{"de"}, "SAVE_FAILED", nullptr, nullptr, "SAVE_FAILED"},  // English is neither
      {{"de", "en"}, "SAVE_FAILED", nullptr, nullptr, "Save failed"},
      {{"de-CH"}, "CANCEL", nullptr, nullptr, "Abbrechen"},  // region falls back to the language
      {{"ja"}, "VIDEO", nullptr, nullptr, "Vidéo"},
      {{"de"}, "MISSING", nullptr, nullptr, "MISSING"},
      {{"de"}, "MISSING", "fallback", nullptr, "fallback"},
      {{"de"}, "MISSING", "", nullptr, "MISSING"},
      {{"de"}, "CANCEL", nullptr, "Menu", "Zurück"},
      {{"de"}, "CANCEL", nullptr, "", "Abbrechen"},  // empty table name: the default table
      {{"de"}, "VIDEO", nullptr, "Menu", "VIDEO"},
  };
  for (const Case& c : cases) {
    // Each row changes the preference after earlier rows have used the same bundle, so a lookup
    // has to follow the current setting.
    fdn::DeviceSettings::set("AppleLanguages", fdn::Array(c.languages.begin(), c.languages.end()));
    // The failure message reads the first language as a string, so each row needs at least one.
    EXPECT_EQ(text(c.key, c.value, c.table), c.expected)
        << c.key << " in " << (c.table ? c.table : "(default)") << " for " << *c.languages[0].asString();
  }
}

// Sets no language, so it depends on no setting being left over from another test. VIDEO is not in
// the English table and therefore comes from the French one.
TEST_F(TextBundle, DefaultLanguageIsEnglish) {
  EXPECT_EQ(text("SAVE_FAILED"), "Save failed");
  EXPECT_EQ(text("VIDEO"), "Vidéo");
}

TEST_F(TextBundle, NilKeyGivesTheValueOrNothing) {
  auto bundle = NSBundle::bundleWithPath(ns(kBundle));
  EXPECT_EQ(textOf(bundle->localizedStringForKey(nullptr, ns("v"), nullptr)), "v");
  EXPECT_EQ(textOf(bundle->localizedStringForKey(nullptr, nullptr, nullptr)), "");
}

TEST_F(TextBundle, TableWithASyntaxErrorIsReportedOnceAndYieldsNoText) {
  const std::string broken = kBundle + "/de.lproj/Broken.strings";
  // The second entry lacks its semicolon. "A" comes before the error and is well formed, yet it
  // must be dropped with the rest: a table is used whole or not at all.
  device.write(broken, "\"A\" = \"1\";\n\"B\" = \"2\"\n\"C\" = \"3\";\n");
  fdn::DeviceSettings::set("AppleLanguages", fdn::Array{"de"});

  // One capture spans both lookups, so a second report of the same table would show in it.
  testing::internal::CaptureStderr();
  std::string a = text("A", nullptr, "Broken");
  std::string c = text("C", nullptr, "Broken");
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(a, "A");
  EXPECT_EQ(c, "C");
  EXPECT_NE(err.find(broken + ":"), std::string::npos) << "names the file and line: " << err;
  // The first and last positions agree only when the name occurs once; the check above has already
  // ruled out that it is absent.
  EXPECT_EQ(err.find("Broken.strings"), err.rfind("Broken.strings")) << "reported once: " << err;
  EXPECT_EQ(text("VIDEO"), "Video") << "other tables are unaffected";
}

// A table from outside that is no regular file (opening a FIFO would wait for
// a writer) or nests too deep is reported, and the next language answers.
TEST_F(TextBundle, TableThatIsAFifoOrTooDeepIsReportedAndSkipped) {
  // A language each: a bundle keeps the tables it has read.
  struct Case {
    const char* language;
    std::string bytes;  // empty: a FIFO
    const char* message;
  } cases[] = {
      {"de", "", "not a regular file"},
      {"it", test_plists::deepXmlArray(100000), "nesting deeper than 512 levels"},
      {"nl", test_plists::deepBinaryArray(100000), "nesting deeper than 512 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string table = kBundle + "/" + c.language + ".lproj/Localizable.strings";
    // For German this replaces the table from SetUp, before this test's first lookup could have
    // read it.
    device.write(table, c.bytes);
    if (c.bytes.empty()) {
      // mkfifo fails on a path that exists, so the empty file goes first; writing it has already
      // made the language's folder.
      std::filesystem::remove(device.host(table));
      ASSERT_EQ(::mkfifo(device.host(table).c_str(), 0644), 0);
    }
    fdn::DeviceSettings::set("AppleLanguages", fdn::Array{c.language});
    testing::internal::CaptureStderr();
    std::string video = text("VIDEO");
    std::string err = testing::internal::GetCapturedStderr();
    // The two escapes are the UTF-8 bytes of é. A hex escape runs on through further hex digits,
    // and the "o" after it is not one.
    EXPECT_EQ(video, "Vid\xC3\xA9o") << "the development region answers";
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find(std::string(c.language) + ".lproj/Localizable.strings"), std::string::npos) << err;
  }
}

TEST_F(TextBundle, TablesInPropertyListForm) {
  fdn::Dictionary table;
  table.set("VIDEO", "ビデオ");
  // As in SetUp, this makes the folder for the write that follows. The file keeps its .strings
  // name, so the form has to be told from its content.
  device.write(kBundle + "/ja.lproj/Localizable.strings", "");
  ASSERT_TRUE(fdn::writePlistFile(device.host(kBundle + "/ja.lproj/Localizable.strings"), table).ok());
  fdn::DeviceSettings::set("AppleLanguages", fdn::Array{"ja"});
  EXPECT_EQ(text("VIDEO"), "ビデオ");
}

TEST_F(TextBundle, ConcurrentLookupsAgree) {
  fdn::DeviceSettings::set("AppleLanguages", fdn::Array{"de"});
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  // Eight threads make 200 rounds of two lookups each, 3200 in all. CANCEL is answered by the
  // German table and SAVED by the development region, so the tables of both languages are read
  // under contention.
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      auto bundle = NSBundle::bundleWithPath(ns(kBundle));
      for (int i = 0; i < 200; ++i) {
        if (bundle->localizedString("CANCEL") != "Abbrechen") ++wrong;
        if (bundle->localizedString("SAVED") != "Enregistré") ++wrong;
      }
    });
  // All threads must be joined before the count is read, and before the locals they hold by
  // reference go away.
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(TextBundle, InfoDictionaryAndIdentifier) {
  auto bundle = NSBundle::bundleWithPath(ns(kBundle));
  EXPECT_EQ(textOf(msg<NSString*>(bundle, "bundleIdentifier").get()), "com.example.vantor");
  EXPECT_EQ(textOf(bundle->developmentRegion()), "fr");
  auto info = msg<NSDictionary*>(bundle, "infoDictionary");
  ASSERT_TRUE(info);
  EXPECT_EQ(textOf(info->objectForKey(std::string("CFBundleDevelopmentRegion"))), "fr");
  EXPECT_EQ(textOf(msg<NSString*>(bundle, "bundlePath").get()), kBundle);
}

TEST(Bundle, BundleWithPathNeedsAnExistingFolder) {
  ScratchDevice device;
  device.write("/var/bundles/Real.bundle/Info.plist", "");
  device.write("/var/bundles/File.bundle", "not a folder");
  struct Case {
    const char* path;
    bool isBundle;
  } cases[] = {
      {"/var/bundles/Real.bundle", true},
      {"/var/bundles/Real.bundle/", true},
      {"/var/bundles//Real.bundle", true},
      {"/var/bundles", true},  // any folder: a bundle needs no particular name or contents
      {"/var/bundles/File.bundle", false},
      {"/var/bundles/Missing.bundle", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<bool>(NSBundle::bundleWithPath(ns(c.path))), c.isBundle) << c.path;
  EXPECT_EQ(NSBundle::bundleWithPath(nullptr), nullptr);
  // Both spellings must be reduced to one path before an existing bundle is looked for, or the
  // trailing slash would give a second object.
  EXPECT_EQ(NSBundle::bundleWithPath(ns("/var/bundles/Real.bundle/")),
            NSBundle::bundleWithPath(ns("/var/bundles/Real.bundle")))
      << "one object per bundle";
  // An empty file is no valid property list, but the folder still opens as a bundle; only what the
  // list would have told is absent.
  EXPECT_EQ(NSBundle::bundleWithPath(ns("/var/bundles/Real.bundle"))->bundleIdentifier(), nullptr)
      << "an empty Info.plist names no identifier";
}

TEST(Bundle, MainBundleResources) {
  ScratchDevice device;
  // Comes before mainBundle is asked for; the name given here is also the one that yields the
  // app's folder on the next line.
  NSBundle::configureMainBundle("Video", "com.example.video");
  const std::string app = fdn::device::appBundleDir("Video");
  device.write(app + "/Vantor.bundle/Info.plist", "");
  device.write(app + "/icon.png", "png");
  device.write(app + "/en.lproj/Help.html", "help");
  device.write(app + "/fr.lproj/Help.html", "aide");

  auto main = NSBundle::mainBundle();
  EXPECT_EQ(main->path(), app);
  EXPECT_EQ(textOf(main->bundleIdentifier()), "com.example.video");
  struct Case {
    const char* name;
    const char* type;
    std::string expected;
  } cases[] = {
      {"Vantor", "bundle", app + "/Vantor.bundle"},
      {"icon", "png", app + "/icon.png"},
      {"icon.png", nullptr, app + "/icon.png"},
      {"icon.png", "", app + "/icon.png"},
      {"Help", "html", app + "/en.lproj/Help.html"},
      {"icon", "jpg", ""},
      {"Missing", "bundle", ""},
  };
  // With a nil or empty type the name is taken as complete, so "icon.png" is found as it stands.
  // Vantor.bundle shows that a resource may be a folder, and Help is found in en.lproj because no
  // language has been set yet.
  for (const Case& c : cases) {
    auto path = msg<NSString*>(main, "pathForResource:ofType:", ns(c.name), c.type ? ns(c.type) : nullptr);
    EXPECT_EQ(textOf(path.get()), c.expected) << c.name;
  }
  // The same object has already answered Help from en.lproj, so a path it found earlier must not
  // outlive a change of language.
  fdn::DeviceSettings::set("AppleLanguages", fdn::Array{"fr"});
  EXPECT_EQ(textOf(main->pathForResource(ns("Help"), ns("html"))), app + "/fr.lproj/Help.html");
}

TEST(Bundle, ResourceThatIsAFileGivesNoBundle) {
  ScratchDevice device;
  NSBundle::configureMainBundle("Video", "com.example.video");
  device.write(fdn::device::appBundleDir("Video") + "/Vantor.bundle", "a file");
  auto path = NSBundle::mainBundle()->pathForResource(ns("Vantor"), ns("bundle"));
  // Must hold before the next check means anything, since bundleWithPath gives null for a nil path
  // too.
  ASSERT_TRUE(path);
  EXPECT_EQ(NSBundle::bundleWithPath(path), nullptr);
}

}  // namespace
