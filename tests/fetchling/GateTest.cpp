// At load: the switches decide whether anything is installed, and the text bundle
// is searched in its order. Each case is a fresh host process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "HostIdentity.h"
#include "RunProgram.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Plist.h"

namespace fs = std::filesystem;

namespace {

// Starts a new process per call, because the switches and the bundle are looked up at load and a
// process that has already loaded the library would not show a changed device.
std::string runProbe(const std::string& root) { return test_process::outputOf(PROBE, root); }

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's device.
    root_ = (fs::temp_directory_path() / ("fetchling-gate-" + std::to_string(::getpid()))).string();
    fresh();
  }
  void TearDown() override { fs::remove_all(root_); }

  // Wipes the preferences and bundles of the previous case too, so the loops below call it before
  // each one. The library and its plist go into the folder the probe loads tweaks from.
  void fresh() {
    fs::remove_all(root_);
    ASSERT_TRUE(fdn::device::createLayout(root_).ok());
    fs::path tweaks = root_ + fdn::device::tweaksDir();
    fs::copy_file(fs::path(TWEAK_DIR) / "Fetchling.so", tweaks / "Fetchling.so");
    fs::copy_file(fs::path(TWEAK_DIR) / "Fetchling.plist", tweaks / "Fetchling.plist");
  }
  // std::nullopt leaves the key out, which is a different case from storing false. With both
  // absent the file is still written, holding an empty dictionary.
  void switches(std::optional<fdn::Value> master, std::optional<fdn::Value> download) {
    fdn::Dictionary prefs;
    if (master) prefs.set("Enabledvtr", *master);
    if (download) prefs.set("kEnableLocalDownload", *download);
    ASSERT_TRUE(fdn::writePlistFile(root_ + fdn::device::preferencesFile(host::kBundleId), fdn::Value(prefs)).ok());
  }
  // A text bundle at a device path whose download entry reads `title`.
  void bundleAt(const std::string& devicePath, const std::string& title) {
    fs::path dir = root_ + devicePath + "/en.lproj";
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the probe reads it.
    std::ofstream(dir / "Localizable.strings") << "\"VIDEO\" = \"" << title << "\";\n\"CANCEL\" = \"Cancel\";\n";
  }
  std::string root_;
};

struct GateCase {
  const char* what;
  std::optional<fdn::Value> master, download;
  bool installed;
};

TEST_F(Device, TheSwitchesGateEverything) {
  const GateCase cases[] = {
      {"both absent", std::nullopt, std::nullopt, false},
      {"master only", fdn::Value(true), std::nullopt, false},
      {"download only", std::nullopt, fdn::Value(true), false},
      {"master false", fdn::Value(false), fdn::Value(true), false},
      {"download false", fdn::Value(true), fdn::Value(false), false},
      {"both true", fdn::Value(true), fdn::Value(true), true},
  };
  for (const auto& c : cases) {
    fresh();
    switches(c.master, c.download);
    std::string out = runProbe(root_);
    // 11 is the number of selectors the probe asks about, so an installed tweak must answer them
    // all. With a switch off or absent the count must be 0, not merely lower.
    EXPECT_NE(out.find(c.installed ? "methods: 11\nproperties: 3" : "methods: 0\nproperties: 0"), std::string::npos)
        << c.what << "\n" << out;
    // Finding no "menu: none" has to coincide with `installed`: for "both true" the search fails
    // and the comparison is true == true.
    EXPECT_EQ(out.find("menu: none") == std::string::npos, c.installed) << c.what << ": a long press opens the menu";
  }
}

// `inMainBundle` and `mainIsAFile` use the same path, one as a folder and one as a plain file, so
// a case may set at most one of them.
struct BundleCase {
  const char* what;
  bool inMainBundle, mainIsAFile, atLiy, atJb;
  const char* firstEntry;
};

TEST_F(Device, TheTextBundleIsSearchedInItsOrder) {
  const std::string app = fdn::device::appBundleDir(host::kAppName);
  // Cases also fill the places later in the order, so a right answer shows that the earlier one
  // won. In the second case both tweak folders hold a bundle, yet the expected title is empty.
  const BundleCase cases[] = {
      {"the host's own first", true, false, true, true, "from main"},
      {"a host resource that is no bundle ends the search", false, true, true, true, ""},
      {"then the first tweak folder", false, false, true, true, "from liy"},
      {"then the second", false, false, false, true, "from jb"},
      {"none anywhere: no texts", false, false, false, false, ""},
  };
  for (const auto& c : cases) {
    fresh();
    switches(fdn::Value(true), fdn::Value(true));
    if (c.inMainBundle) bundleAt(app + "/Vantor.bundle", "from main");
    if (c.mainIsAFile) {
      // An ofstream doesn't create missing folders, so the app's folder must exist first.
      fs::create_directories(root_ + app);
      std::ofstream(root_ + app + "/Vantor.bundle") << "not a bundle";
    }
    if (c.atLiy) bundleAt("/var/LIY/Application Support/Vantor.bundle", "from liy");
    if (c.atJb) bundleAt("/var/jb/Library/Application Support/Vantor.bundle", "from jb");
    std::string out = runProbe(root_);
    // For "from liy" this is "menu: [from liy][", where the last bracket requires a second entry.
    // Without texts it is "menu: [][": the menu still opens, with an empty first title.
    std::string expected = std::string("menu: [") + c.firstEntry + "][";
    EXPECT_NE(out.find(expected), std::string::npos) << c.what << "\n" << out;
  }
}

}  // namespace
