// Process set-up: one call names the device root, the main bundle (and so the
// defaults file) and the name in log lines.
#include <gtest/gtest.h>

#include "ScratchDevice.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Process.h"
#include "foundation/core/Plist.h"

namespace {

TEST(Process, StartProcessSetsRootBundleDefaultsAndLogName) {
  ScratchDevice device;
  fdn::setDeviceRoot("/");
  fdn::startProcess({.deviceRoot = device.root(), .bundleId = "com.example.player",
                     .appName = "Player", .processName = "Player"});

  EXPECT_EQ(fdn::deviceRoot(), device.root());
  auto main = NSBundle::mainBundle();
  EXPECT_EQ(main->path(), fdn::device::appBundleDir("Player"));
  EXPECT_EQ(textOf(main->bundleIdentifier()), "com.example.player");

  fdn::Dictionary prefs;
  prefs.set("kEnableFocusMode", "YES");
  const std::string file = fdn::device::preferencesFile("com.example.player");
  device.write(file, "");
  ASSERT_TRUE(fdn::writePlistFile(device.host(file), prefs).ok());
  NSUserDefaults::resetStandardUserDefaults();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(ns("kEnableFocusMode")));

  fdn::LogCapture log(false);
  NSLog("ready");
  ASSERT_EQ(log.count(), 1u);
  EXPECT_NE(log.lines()[0].find(" Player["), std::string::npos) << log.lines()[0];
  fdn::setProcessName(program_invocation_short_name);
}

}  // namespace
