/*
 * Checks the mapping between paths on the simulated device and paths on the host, the folder
 * layout made under a root, the test for bundle ids and the choice of a default root.
 * setDeviceRoot changes state that toHost, toDevice and deviceRoot read, so a case sets its root
 * first and maps afterwards. The layout tests create real folders in a TempDir, while the mapping
 * tables just compare strings. The last two tests do not touch the root and use no fixture.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "foundation/core/DevicePath.h"

namespace fdn {
namespace {

// The root is process-wide; every test leaves it at the identity.
class DevicePathTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, so a failure does not hand its root to the
  // next test.
  void TearDown() override { setDeviceRoot("/"); }
};

struct MapCase {
  const char* root;
  const char* device;
  const char* host;
};

// An absolute path is cleaned before the root goes in front. Since .. at the top stays at the top,
// /var/../../../etc/passwd becomes /etc/passwd and then /tmp/dev/etc/passwd, still under the root.
// Relative and empty paths come back unchanged, and an empty root acts like "/".
TEST_F(DevicePathTest, ToHostMapsUnderTheRoot) {
  const MapCase cases[] = {
      {"/", "/var/mobile/Media", "/var/mobile/Media"},
      {"", "/var/mobile/Media", "/var/mobile/Media"},
      {"/", "//var//mobile/./x/", "/var/mobile/x"},
      {"/tmp/dev", "/var/mobile/Media", "/tmp/dev/var/mobile/Media"},
      {"/tmp/dev/", "/var/log/syslog", "/tmp/dev/var/log/syslog"},
      {"/tmp/dev", "/", "/tmp/dev"},
      {"/tmp/dev", "/var/../../../etc/passwd", "/tmp/dev/etc/passwd"},
      {"/tmp/dev", "/a/b/../c", "/tmp/dev/a/c"},
      {"/tmp/dev", "relative/path", "relative/path"},
      {"/tmp/dev", "", ""},
      {"/tmp/dev", "/var/jb/Library/Application Support/X.bundle",
       "/tmp/dev/var/jb/Library/Application Support/X.bundle"},
  };
  for (const MapCase& c : cases) {
    setDeviceRoot(c.root);
    EXPECT_EQ(toHost(c.device), c.host) << c.root << " + " << c.device;
  }
}

struct BackCase {
  const char* root;
  const char* host;
  std::optional<std::string> device;
};

// The root must match whole path components: /tmp/device2/var begins with the letters of /tmp/dev
// but lies outside it. Dots are resolved first, so /tmp/dev/../etc counts as /tmp/etc and gives
// nullopt, as a relative path does.
TEST_F(DevicePathTest, ToDeviceOnlyInsideTheRoot) {
  const BackCase cases[] = {
      {"/tmp/dev", "/tmp/dev/var/mobile", "/var/mobile"},
      {"/tmp/dev", "/tmp/dev", "/"},
      {"/tmp/dev", "/tmp/dev/", "/"},
      {"/tmp/dev", "/tmp/device2/var", std::nullopt},
      {"/tmp/dev", "/tmp", std::nullopt},
      {"/tmp/dev", "/tmp/dev/../etc", std::nullopt},
      {"/tmp/dev", "tmp/dev/var", std::nullopt},
      {"/", "/var/mobile", "/var/mobile"},
  };
  for (const BackCase& c : cases) {
    setDeviceRoot(c.root);
    EXPECT_EQ(toDevice(c.host), c.device) << c.root << " - " << c.host;
  }
}

// Trailing slashes are dropped and a relative root is taken from the current directory, so the
// value reported can differ from the one set.
TEST_F(DevicePathTest, RootIsMadeAbsoluteAndReported) {
  setDeviceRoot("/tmp/dev///");
  EXPECT_EQ(deviceRoot(), "/tmp/dev");
  setDeviceRoot("rel/dev");
  EXPECT_EQ(deviceRoot(), (std::filesystem::current_path() / "rel/dev").string());
  setDeviceRoot("/");
  EXPECT_EQ(deviceRoot(), "/");
}

TEST_F(DevicePathTest, CreateLayoutMakesEveryFolderOfTheLayout) {
  TempDir dir;
  ASSERT_TRUE(device::createLayout(dir.path()));
  // createLayout takes a host folder, whereas the paths below are device paths. They reach the new
  // folders through toHost once the root points at the same place.
  setDeviceRoot(dir.path());
  for (const std::string& folder :
       {device::appContainerDir(), device::documentsDir(), device::libraryDir(), device::preferencesDir(),
        device::cachesDir(), device::tmpDir(), device::appBundlesDir(), device::tweaksDir(),
        device::applicationSupportDir(), device::photoAlbumDir(),
        std::filesystem::path(device::systemLogFile()).parent_path().string()}) {
    EXPECT_TRUE(std::filesystem::is_directory(toHost(folder))) << folder;
  }
  EXPECT_TRUE(device::createLayout(dir.path())) << "a second run keeps what exists";
}

TEST_F(DevicePathTest, CreateLayoutReportsAFileInTheWay) {
  TempDir dir;
  // A plain file takes the name of the layout's top folder, so the folder cannot be made.
  writeBytes(dir.file("var"), "not a folder");
  Status st = device::createLayout(dir.path());
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find(dir.path() + "/var"), std::string::npos) << st.error().message;
}

TEST_F(DevicePathTest, LayoutPathsHangTogether) {
  EXPECT_EQ(device::preferencesFile("com.x.app"), device::preferencesDir() + "/com.x.app.plist");
  EXPECT_EQ(device::appBundleDir("Host"), device::appBundlesDir() + "/Host.app");
  // rfind with position 0 can match at the very start alone, so a result of 0 means the path
  // begins with this prefix.
  EXPECT_EQ(device::documentsDir().rfind("/var/mobile/Containers/Data/Application/", 0), 0u);
  EXPECT_EQ(device::tweaksDir(), "/var/jb/Library/MobileSubstrate/DynamicLibraries");
  EXPECT_EQ(device::photoAlbumDir(), "/var/mobile/Media/DCIM/100APPLE");
}

TEST(DeviceBundleId, WhatCanNameAPreferencesFile) {
  for (const char* ok : {"com.example.app", "a", "x-y_z.1"}) EXPECT_TRUE(device::isValidBundleId(ok)) << ok;
  // The id becomes part of a file name, so a slash would turn it into a path to another folder.
  // The last string is given its length because the literal alone would end at the NUL and pass as
  // "a".
  for (std::string bad : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                          std::string("../prefs"), std::string("a\0b", 3)})
    EXPECT_FALSE(device::isValidBundleId(bad)) << bad;
}

}  // namespace
}  // namespace fdn

// The sources are tried in order: the variable as it stands, the data directory plus
// /host-sim/device, then the home directory plus /.local/share/host-sim/device. An empty string
// counts as unset, so {"", "/data", "/home/u"} gives /data/host-sim/device. With none left the
// result is an error, not a fallback to "/".
TEST(DefaultDeviceRoot, TheVariableThenTheUsersDataDirectoryNeverTheMachinesRoot) {
  struct Case {
    const char* variable;
    const char* dataHome;
    const char* home;
    const char* root;  // nullptr: an error
  } cases[] = {
      {"/dev/a", "/data", "/home/u", "/dev/a"},
      {"", "/data", "/home/u", "/data/host-sim/device"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/share/host-sim/device"},
      {nullptr, "", "", nullptr},
  };
  for (const Case& c : cases) {
    auto root = fdn::defaultDeviceRootFrom(c.variable, c.dataHome, c.home);
    if (!c.root) {
      ASSERT_FALSE(root);
      EXPECT_NE(root.error().message.find("SIM_DEVICE_ROOT"), std::string::npos) << root.error().message;
      continue;
    }
    ASSERT_TRUE(root) << root.error().message;
    EXPECT_EQ(*root, c.root);
  }
}
