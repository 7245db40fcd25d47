// Device settings: defaults, the device's file, overrides, and bad values.
#include <gtest/gtest.h>

#include "ScratchDevice.h"
#include "foundation/DeviceSettings.h"
#include "foundation/core/Plist.h"

namespace {

using fdn::DeviceSettings;

// Checks how device settings are resolved: an override made with set comes first, then the
// device's file, then a built-in default, and a value of the wrong kind counts as no value. Tests
// with a good file store it through writeSettings, which calls reset after writing so that the
// next query sees the new content. Overrides and loaded values are static state shared by the
// whole process, so each test begins with its own ScratchDevice.
void writeSettings(const ScratchDevice& device, const fdn::Dictionary& settings) {
  device.write(DeviceSettings::kFile, "");
  ASSERT_TRUE(fdn::writePlistFile(device.host(DeviceSettings::kFile), settings).ok());
  DeviceSettings::reset();
}

TEST(DeviceSettings, DefaultsWithoutAFile) {
  ScratchDevice device;
  EXPECT_EQ(DeviceSettings::preferredLanguages(), std::vector<std::string>{"en"});
  EXPECT_EQ(DeviceSettings::interfaceIdiom(), "phone");
  EXPECT_EQ(DeviceSettings::photoAuthorizationStatus(), 0);
  EXPECT_EQ(DeviceSettings::photoAuthorizationAnswer(), 3);
  // Compared with the host's own zone instead of a fixed name, so the result does not depend on
  // the machine.
  EXPECT_EQ(DeviceSettings::timeZoneName(), fdn::TimeZone::system().name());
}

TEST(DeviceSettings, ReadsTheDeviceFileAndOverridesWin) {
  ScratchDevice device;
  fdn::Dictionary file;
  file.set("AppleLanguages", fdn::Array{"de-CH", "fr"});
  file.set("TimeZone", "Asia/Tokyo");
  file.set("InterfaceIdiom", "pad");
  file.set("PhotoAuthorizationAnswer", 2);
  writeSettings(device, file);

  // The extra parentheses keep the comma between the two languages from splitting the macro's
  // arguments.
  EXPECT_EQ(DeviceSettings::preferredLanguages(), (std::vector<std::string>{"de-CH", "fr"}));
  EXPECT_EQ(DeviceSettings::timeZoneName(), "Asia/Tokyo");
  EXPECT_EQ(DeviceSettings::interfaceIdiom(), "pad");
  EXPECT_EQ(DeviceSettings::photoAuthorizationAnswer(), 2);

  DeviceSettings::set("AppleLanguages", fdn::Array{"ja"});
  EXPECT_EQ(DeviceSettings::preferredLanguages(), std::vector<std::string>{"ja"});
  // An empty Value takes the override away, and the file's list shows through again.
  DeviceSettings::set("AppleLanguages", fdn::Value{});
  EXPECT_EQ(DeviceSettings::preferredLanguages(), (std::vector<std::string>{"de-CH", "fr"}));
}

// A list is accepted or rejected as a whole: {"de", 5} gives "en", not "de". An answer of 5 or -1
// is an integer but out of range, so it falls back to 3.
TEST(DeviceSettings, ValuesOfTheWrongKindReadAsDefaults) {
  ScratchDevice device;
  struct Case {
    const char* key;
    fdn::Value value;
  } cases[] = {
      {"AppleLanguages", "en"},
      {"AppleLanguages", fdn::Array{}},
      {"AppleLanguages", fdn::Array{"de", 5}},
      {"InterfaceIdiom", "watch"},
      {"InterfaceIdiom", 1},
      {"PhotoAuthorizationAnswer", 5},
      {"PhotoAuthorizationAnswer", -1},
      {"PhotoAuthorizationAnswer", "3"},
      {"TimeZone", "Mars/Olympus_Mons"},
      {"TimeZone", 7},
  };
  for (const Case& c : cases) {
    // Clears what the previous case set, so each bad value is judged alone.
    DeviceSettings::reset();
    DeviceSettings::set(c.key, c.value);
    // All four settings are checked for every case, so a bad value must not disturb its neighbours
    // either.
    EXPECT_EQ(DeviceSettings::preferredLanguages(), std::vector<std::string>{"en"}) << c.key;
    EXPECT_EQ(DeviceSettings::interfaceIdiom(), "phone") << c.key;
    EXPECT_EQ(DeviceSettings::photoAuthorizationAnswer(), 3) << c.key;
    EXPECT_EQ(DeviceSettings::timeZoneName(), fdn::TimeZone::system().name()) << c.key;
  }
}

TEST(DeviceSettings, DamagedFileIsReportedOnceAndReadsAsDefaults) {
  ScratchDevice device;
  // The text names "de", yet the language read is "en": nothing is salvaged from a file that does
  // not parse.
  device.write(DeviceSettings::kFile, "AppleLanguages = (de);");
  testing::internal::CaptureStderr();
  // The file is first read by this query, inside the capture; the second query must not report it
  // again.
  auto first = DeviceSettings::preferredLanguages();
  auto second = DeviceSettings::interfaceIdiom();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, std::vector<std::string>{"en"});
  EXPECT_EQ(second, "phone");
  EXPECT_NE(err.find("device.plist"), std::string::npos) << err;
  EXPECT_EQ(err.find("device.plist"), err.rfind("device.plist")) << "reported once: " << err;
}

}  // namespace
