// User defaults: boolean readings, value kinds, write-through, a damaged file,
// and the standard defaults' file.
#include <gtest/gtest.h>

#include "ScratchDevice.h"
#include "foundation/NSArray.h"
#include "foundation/NSBundle.h"
#include "foundation/NSData.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/core/Plist.h"

namespace {

// Exercises user defaults against property list files inside a scratch device. A test either
// writes the file first and reads it through a new NSUserDefaults, or changes values through one
// object and looks at the result through a second object on the same path. Reads and writes go
// partly by selector through msg and partly by direct call, so both routes are covered. The last
// test replaces the fixed path with the one derived from the main bundle's identifier.
const std::string kPrefs = "/var/mobile/Containers/Data/Application/X/Library/Preferences/com.example.video.plist";

// ASSERT_TRUE returns from this helper only; the calling test carries on and fails at its own
// checks.
void writePrefs(const ScratchDevice& device, const fdn::Dictionary& values,
                fdn::PlistFormat form = fdn::PlistFormat::Binary) {
  device.write(kPrefs, "");
  ASSERT_TRUE(fdn::writePlistFile(device.host(kPrefs), values, form).ok());
}

// Numbers are true when nonzero. Strings are true for the exact spellings YES, yes and true, or
// when they start with a nonzero integer: "7abc" reads as 7, while "0.5" stops at 0 and is false
// although the real 0.5 is true. Data, arrays and dates are false even when they hold something.
TEST(Defaults, BoolForKeyReadsNumbersAndStringsAsThePlatformDoes) {
  ScratchDevice device;
  struct Case {
    const char* key;
    fdn::Value value;
    bool expected;
  } cases[] = {
      {"int0", 0, false},          {"int1", 1, true},          {"intNeg", -3, true},
      {"real0", 0.0, false},       {"realHalf", 0.5, true},    {"true", true, true},
      {"false", false, false},     {"YES", "YES", true},       {"yes", "yes", true},
      {"trueText", "true", true},  {"one", "1", true},         {"sevenAbc", "7abc", true},
      {"NO", "NO", false},         {"Yes", "Yes", false},      {"TRUE", "TRUE", false},
      {"zero", "0", false},        {"zeroHalf", "0.5", false}, {"spaceOne", " 1", false},
      {"empty", "", false},        {"data", fdn::Data{1}, false},
      {"array", fdn::Array{1}, false}, {"date", fdn::Date{1.0e9}, false},
  };
  // All cases share one file, so each key in the table must be distinct; a repeated key would
  // replace an earlier value.
  fdn::Dictionary values;
  for (const Case& c : cases) values.set(c.key, c.value);
  writePrefs(device, values);

  auto defaults = make<NSUserDefaults>(kPrefs);
  for (const Case& c : cases)
    EXPECT_EQ(msg<bool>(defaults, "boolForKey:", ns(c.key)), c.expected) << c.key;
  EXPECT_FALSE(defaults->boolForKey(ns("absent")));
  EXPECT_FALSE(defaults->boolForKey(nullptr));
}

// Written as XML, where the other tests use the binary form, so this also covers reading that
// format.
TEST(Defaults, ObjectForKeyGivesObjectsOfEachKindAndNilWhenAbsent) {
  ScratchDevice device;
  fdn::Dictionary nested;
  nested.set("inner", "v");
  fdn::Dictionary values;
  values.set("n", 42);
  values.set("s", "text");
  values.set("d", fdn::Data{0xde, 0xad});
  values.set("a", fdn::Array{"x", 2});
  values.set("dict", nested);
  writePrefs(device, values, fdn::PlistFormat::Xml);

  auto defaults = make<NSUserDefaults>(kPrefs);
  EXPECT_EQ(msg<id>(defaults, "objectForKey:", ns("absent")), nullptr);
  auto n = kindCast<NSNumber>(defaults->objectForKey(ns("n")));
  // ASSERT, because the next line dereferences the cast result, which is nil for an object of
  // another class.
  ASSERT_TRUE(n);
  EXPECT_EQ(n->longLongValue(), 42);
  EXPECT_EQ(textOf(defaults->objectForKey(ns("s"))), "text");
  auto d = kindCast<NSData>(defaults->objectForKey(ns("d")));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->contents(), std::string("\xde\xad"));
  auto a = kindCast<NSArray>(defaults->objectForKey(ns("a")));
  ASSERT_TRUE(a);
  ASSERT_EQ(a->count(), 2u);
  EXPECT_EQ(textOf(a->objectAtIndex(0)), "x");
  auto dict = kindCast<NSDictionary>(defaults->objectForKey(ns("dict")));
  ASSERT_TRUE(dict);
  // The nested dictionary comes back as an NSDictionary as well, so conversion goes below the top
  // level.
  EXPECT_EQ(textOf(dict->objectForKey(std::string("inner"))), "v");
}

TEST(Defaults, ChangesReachTheFileAtOnce) {
  ScratchDevice device;
  auto defaults = make<NSUserDefaults>(kPrefs);
  msg<void>(defaults, "setBool:forKey:", true, ns("kEnableFocusMode"));
  msg<void>(defaults, "setObject:forKey:", ns("abc"), ns("name"));
  defaults->setObjectForKey(NSArray::arrayWithObjects({ns("a").get(), NSNumber::numberWithInt(1).get()}),
                            ns("list"));

  // Created after the setters and without any synchronize call, so the values it finds must
  // already have been in the file.
  auto reread = make<NSUserDefaults>(kPrefs);
  EXPECT_TRUE(reread->boolForKey(ns("kEnableFocusMode")));
  EXPECT_EQ(textOf(reread->stringForKey(ns("name"))), "abc");
  EXPECT_EQ(kindCast<NSArray>(reread->objectForKey(ns("list")))->count(), 2u);

  msg<void>(defaults, "removeObjectForKey:", ns("name"));
  // Setting nil has the same effect as removing the key, as the check on "list" below shows.
  defaults->setObjectForKey(nullptr, ns("list"));
  // This object loaded its values before the two removals; synchronize makes it take up the
  // current file.
  EXPECT_TRUE(msg<bool>(reread, "synchronize")) << "picks up the other object's writes";
  EXPECT_EQ(reread->objectForKey(ns("name")), nullptr);
  EXPECT_EQ(reread->objectForKey(ns("list")), nullptr);
  EXPECT_TRUE(reread->boolForKey(ns("kEnableFocusMode")));
}

TEST(Defaults, ValueWithoutPropertyListFormIsRefusedAndNothingChanges) {
  ScratchDevice device;
  auto defaults = make<NSUserDefaults>(kPrefs);
  // A value set beforehand shows that the refused one does not cost the others.
  defaults->setBoolForKey(true, ns("kept"));
  testing::internal::CaptureStderr();
  // A URL object has no property list counterpart. The setter returns nothing, so the refusal
  // shows only on stderr, with the class name, and in the key staying absent.
  defaults->setObjectForKey(NSURL::URLWithString(std::string("http://127.0.0.1/")), ns("url"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NSURL"), std::string::npos) << err;
  EXPECT_EQ(defaults->objectForKey(ns("url")), nullptr);
  // A new object reads from the file, which proves the stored copy is intact and not just the
  // values in memory.
  EXPECT_TRUE(make<NSUserDefaults>(kPrefs)->boolForKey(ns("kept")));
}

TEST(Defaults, DamagedFileIsReportedOnceReadsEmptyAndSurvivesReads) {
  ScratchDevice device;
  // The XML breaks off after a key, without a value or any closing tag.
  const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>Enabledvtr</key>";
  device.write(kPrefs, damaged);

  // Capture starts before the object is made, so the report is caught whether loading happens on
  // creation or on the first read.
  testing::internal::CaptureStderr();
  auto defaults = make<NSUserDefaults>(kPrefs);
  EXPECT_EQ(defaults->objectForKey(ns("Enabledvtr")), nullptr);
  EXPECT_FALSE(defaults->boolForKey(ns("Enabledvtr")));
  EXPECT_TRUE(defaults->synchronize());
  EXPECT_FALSE(defaults->boolForKey(ns("kEnableLocalDownload")));
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_NE(err.find("com.example.video.plist"), std::string::npos) << err;
  // The first and last occurrence are at the same position, so four reads and synchronizes after
  // creation did not repeat the message.
  EXPECT_EQ(err.find("NSUserDefaults:"), err.rfind("NSUserDefaults:")) << "reported once: " << err;
  EXPECT_EQ(device.read(kPrefs), damaged) << "reads never touch the file";

  // Only swallows what the write may print; gtest allows one stderr capture at a time, so it has
  // to be ended again.
  testing::internal::CaptureStderr();
  defaults->setBoolForKey(true, ns("Enabledvtr"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(device.read(kPrefs + ".damaged"), damaged) << "the first write keeps the damaged file";
  EXPECT_TRUE(make<NSUserDefaults>(kPrefs)->boolForKey(ns("Enabledvtr")));
}

TEST(Defaults, StandardDefaultsUseTheMainBundlesIdentifier) {
  ScratchDevice device;
  // The identifier has to be set before the standard defaults are fetched, since their path is
  // built from it.
  NSBundle::configureMainBundle("Video", "com.example.video");
  const std::string file = fdn::device::preferencesFile("com.example.video");
  fdn::Dictionary values;
  values.set("Enabledvtr", true);
  device.write(file, "");
  ASSERT_TRUE(fdn::writePlistFile(device.host(file), values).ok());

  auto defaults = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(defaults->path(), file);
  EXPECT_TRUE(defaults->boolForKey(ns("Enabledvtr")));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults(), defaults) << "one shared object";

  // After a reset the next call builds a new object, so a pointer fetched earlier is no longer the
  // shared one.
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_NE(NSUserDefaults::standardUserDefaults(), defaults);
}

}  // namespace
