// A tweak of one's own, made as the README says: a project outside this one
// that includes cmake/AddTweak.cmake and calls add_tweak, built against this
// build's platform and loaded into host-sim with --tweaks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HostIdentity.h"
#include "ScratchHost.h"
#include "SimRun.h"

namespace host {
namespace {

namespace fs = std::filesystem;

using testing::quoted;
using testing::TempFolder;

// Configures and builds a project; the output of both, "" on success.
std::string buildProject(const fs::path& source, const fs::path& build, const std::string& log) {
  std::string configure = quoted(CMAKE_COMMAND) + " -S " + quoted(source.string()) + " -B " +
                          quoted(build.string()) + " -DTWEAKS_ROOT=" + quoted(TWEAKS_ROOT) +
                          " -DTWEAK_PLATFORM_BUILD=" + quoted(TWEAKS_BUILD) +
                          " -DCMAKE_CXX_COMPILER=" + quoted(CXX_COMPILER) + " > " + quoted(log) + " 2>&1";
  if (std::system(configure.c_str()) != 0) return "configure failed:\n" + testing::slurp(log);
  std::string compile = quoted(CMAKE_COMMAND) + " --build " + quoted(build.string()) + " >> " + quoted(log) + " 2>&1";
  if (std::system(compile.c_str()) != 0) return "build failed:\n" + testing::slurp(log);
  return "";
}

TEST(OwnTweak, BuiltWithAddTweakLoadsIntoTheHostAndHooksIt) {
  TempFolder temp;
  const fs::path build = fs::path(temp.path()) / "build";
  std::string failure = buildProject(OWN_TWEAK_SOURCE, build, (fs::path(temp.path()) / "build.log").string());
  ASSERT_EQ(failure, "");
  const fs::path tweaks = build / "tweaks";
  ASSERT_TRUE(fs::exists(tweaks / "OwnTweak.so"));
  ASSERT_TRUE(fs::exists(tweaks / "OwnTweak.plist"));

  testing::Outcome r = testing::runHostSim(
      {"--device-root", (fs::path(temp.path()) / "device").string(), "--tweaks", tweaks.string(), "--log",
       "--script", "-"},
      "quit\n", temp.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(std::string("substrate: loaded OwnTweak.so: Bundles ") + kBundleId), std::string::npos)
      << r.out << r.err;
  EXPECT_NE(r.err.find("OwnTweak: the home screen has loaded"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace host
