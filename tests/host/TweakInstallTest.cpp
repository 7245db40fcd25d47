// Installing the built tweaks on the device: what a start copies again and what
// the device keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ScratchHost.h"
#include "foundation/core/DevicePath.h"
#include "sim/TweakInstall.h"

namespace host::sim {
namespace {
namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ino_t inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A built tweak folder and the device it is installed on, each test its own.
class TweakInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    fdn::setDeviceRoot(device_.path());
    fs::create_directories(fdn::toHost(fdn::device::tweaksDir()));
    fs::create_directories(fdn::toHost(fdn::device::applicationSupportDir()));
    built_ = fs::path(tweaks_.path());
    write(built_ / "Sample.so", "library one");
    write(built_ / "Sample.plist", "filter");
    write(built_ / "Vantor.bundle" / "en.lproj" / "Localizable.strings", "\"a\" = \"b\";");
  }
  void TearDown() override { fdn::setDeviceRoot("/"); }

  void install() { ASSERT_TRUE(installTweaks(built_.string(), true)) << "install failed"; }
  fs::path installed(const std::string& name) const { return fdn::toHost(fdn::device::tweaksDir()) + "/" + name; }
  fs::path installedText() const {
    return fdn::toHost(fdn::device::applicationSupportDir()) + "/Vantor.bundle/en.lproj/Localizable.strings";
  }
  // The same size, a later time: what a rebuild that changes a byte looks like.
  void rebuild(const std::string& name, const std::string& text) {
    write(built_ / name, text);
    fs::last_write_time(built_ / name, fs::last_write_time(built_ / name) + std::chrono::seconds(2));
  }

  testing::TempFolder device_, tweaks_;
  fs::path built_;
};

TEST_F(TweakInstall, KeepsWhatIsInstalledAndCopiesWhatChanged) {
  install();
  ASSERT_EQ(read(installed("Sample.so")), "library one");
  const ino_t first = inode(installed("Sample.so"));
  const ino_t filter = inode(installed("Sample.plist"));

  install();  // nothing changed: the device keeps its files
  EXPECT_EQ(inode(installed("Sample.so")), first);
  EXPECT_EQ(inode(installed("Sample.plist")), filter);

  rebuild("Sample.so", "library two");
  install();
  EXPECT_EQ(read(installed("Sample.so")), "library two");
  EXPECT_EQ(inode(installed("Sample.plist")), filter);
}

TEST_F(TweakInstall, ReplacesAnInstalledFileThatWasChangedOnTheDevice) {
  install();
  // The same size and another time (set, since a clock tick can outlast the test).
  write(installed("Sample.so"), "tampered!!!");
  fs::last_write_time(installed("Sample.so"), fs::last_write_time(built_ / "Sample.so") - std::chrono::seconds(5));
  install();
  EXPECT_EQ(read(installed("Sample.so")), "library one");
}

TEST_F(TweakInstall, CopiesTheTextBundleAgainWhenAnyOfItsFilesChanged) {
  install();
  ASSERT_EQ(read(installedText()), "\"a\" = \"b\";");
  rebuild("Vantor.bundle/en.lproj/Localizable.strings", "\"a\" = \"c\";");
  install();
  EXPECT_EQ(read(installedText()), "\"a\" = \"c\";");

  write(built_ / "Vantor.bundle" / "zh-Hans.lproj" / "Localizable.strings", "\"a\" = \"d\";");
  install();
  EXPECT_EQ(read(fs::path(installedText()).parent_path().parent_path() / "zh-Hans.lproj" / "Localizable.strings"),
            "\"a\" = \"d\";");
  fs::remove_all(built_ / "Vantor.bundle" / "zh-Hans.lproj");
  install();
  EXPECT_FALSE(fs::exists(fs::path(installedText()).parent_path().parent_path() / "zh-Hans.lproj"));
}

}  // namespace
}  // namespace host::sim
