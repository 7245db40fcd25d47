// The switches decide at load whether focus mode is there at all: each case is a
// fresh host process that loads Hushbar through the substrate.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "HostIdentity.h"
#include "RunProgram.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Plist.h"

namespace fs = std::filesystem;

namespace {

// Identifiers in tab order with single spaces between them, just as the probe prints them.
const char* const kAllTabs = "FEhome FEexplore FEshorts FEuploads FEsubscriptions FElibrary";
// FEhome is the first item view, which focus mode hides.
const char* const kFocusTabs = "FEsubscriptions";

// An empty optional leaves the key out of the preferences, which is a different case from storing
// false.
struct GateCase {
  const char* what;
  std::optional<fdn::Value> master;
  std::optional<fdn::Value> focus;
  bool installed;
};

std::string runProbe(const std::string& root) { return test_process::outputOf(PROBE, root); }

// Returns what follows "tabs: " up to the end of that line. For "tabs: FEhome\n" the newline is at
// 12, so 12 - 0 - 6 gives the 6 characters of FEhome. The marker text for a missing line equals
// neither expected list, so the comparison fails and shows it.
std::string tabsLine(const std::string& out) {
  size_t at = out.find("tabs: ");
  if (at == std::string::npos) return "<no tabs line>";
  return out.substr(at + 6, out.find('\n', at) - at - 6);
}

class Gate : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("hushbar-gate-" + std::to_string(::getpid()))).string();
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Empties the root and builds it again, so a case inherits nothing from the one before. It must
  // finish before the probe starts, since the switches are read at load. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  std::string deviceWith(const GateCase& c) {
    fs::remove_all(root_);
    EXPECT_TRUE(fdn::device::createLayout(root_).ok());
    // Joined as strings, because the path operator / would drop root_ if its right side were
    // absolute.
    fs::path tweaks = root_ + fdn::device::tweaksDir();
    fs::copy_file(fs::path(TWEAK_DIR) / "Hushbar.so", tweaks / "Hushbar.so");
    fs::copy_file(fs::path(TWEAK_DIR) / "Hushbar.plist", tweaks / "Hushbar.plist");
    fdn::Dictionary prefs;
    if (c.master) prefs.set("Enabledvtr", *c.master);
    if (c.focus) prefs.set("kEnableFocusMode", *c.focus);
    EXPECT_TRUE(fdn::writePlistFile(root_ + fdn::device::preferencesFile(host::kBundleId), fdn::Value(prefs)).ok());
    return root_;
  }
  std::string root_;
};

// Strings and numbers count too: "YES", "1" and the number 2 all read as on.
TEST_F(Gate, BothSwitchesMustBeOn) {
  const GateCase cases[] = {
      {"both absent", std::nullopt, std::nullopt, false},
      {"master only", fdn::Value(true), std::nullopt, false},
      {"focus only", std::nullopt, fdn::Value(true), false},
      {"master off", fdn::Value(false), fdn::Value(true), false},
      {"focus off", fdn::Value(true), fdn::Value(false), false},
      {"both on", fdn::Value(true), fdn::Value(true), true},
      {"both on as strings", fdn::Value("YES"), fdn::Value("1"), true},
      {"a number is read as a boolean", fdn::Value(int64_t{2}), fdn::Value(true), true},
  };
  for (const auto& c : cases) {
    std::string out = runProbe(deviceWith(c));
    EXPECT_EQ(tabsLine(out), c.installed ? kFocusTabs : kAllTabs) << c.what << "\n" << out;
  }
}

TEST_F(Gate, AHostWithoutTheTabBarClassesStillHasItsCastButtonHidden) {
  // The probe's error output is folded into its normal output, so a failure message shows both.
  test_process::CommandRun run = test_process::runCommand(
      test_process::quoted(PARTIAL_HOST_PROBE) + " " +
      test_process::quoted(deviceWith({"both on", fdn::Value(true), fdn::Value(true), true})) + " 2>&1");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("tab bar class: no\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("cast button hidden: yes\n"), std::string::npos) << run.output;
}

// The search is case-sensitive, so an identifier such as FEsubscriptions on the tabs line does not
// count as the title Subscriptions.
TEST_F(Gate, TheHomeScreenBeforeAndAfter) {
  std::string before = runProbe(deviceWith({"off", std::nullopt, std::nullopt, false}));
  std::string after = runProbe(deviceWith({"on", fdn::Value(true), fdn::Value(true), true}));
  for (const char* title : {"Home", "Explore", "Shorts", "Subscriptions", "Library"})
    EXPECT_NE(before.find(title), std::string::npos) << title << "\n" << before;
  for (const char* title : {"Home", "Explore", "Shorts", "Subscriptions", "Library"})
    EXPECT_EQ(after.find(title), std::string::npos) << title << " should be gone\n" << after;
}

}  // namespace
