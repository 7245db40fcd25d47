// host-sim's command line: the page's port and the snapshots' folder.
#include <gtest/gtest.h>

#include "sim/Options.h"

namespace host::sim {
namespace {

// Checks parseOptions by itself, without starting a host. Each case gives an argument list and
// either the port expected or a part of the refusal, and a last check combines both options.
struct ServeCase {
  std::vector<std::string> args;
  std::optional<int> serve;      // when parsed
  // When set, parsing must fail and serve is not looked at.
  const char* error = nullptr;   // else part of the message
};

TEST(Options, ServeTakesAnOptionalPortAndSnapshotsAFolder) {
  // The port is optional: --serve alone gives 0, and a following --script is read as the next
  // option, not as a bad port. 65536 is one past the highest port.
  const ServeCase cases[] = {
      {{}, std::nullopt},
      {{"--serve"}, 0},
      {{"--serve", "8080"}, 8080},
      {{"--serve", "0", "--script", "s.txt"}, 0},
      {{"--serve", "--script", "s.txt"}, 0},
      {{"--serve", "65536"}, std::nullopt, "--serve takes a port from 0 to 65535, not \"65536\""},
      {{"--serve", "80a"}, std::nullopt, "--serve takes a port"},
      {{"--serve", "1", "--serve"}, std::nullopt, "--serve is given twice"},
      {{"--snapshots"}, std::nullopt, "--snapshots needs a value"},
  };
  for (const auto& c : cases) {
    auto parsed = parseOptions(c.args);
    const std::string line = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    if (c.error) {
      ASSERT_FALSE(parsed) << line;
      EXPECT_NE(parsed.error().message.find(c.error), std::string::npos) << line << ": " << parsed.error().message;
      continue;
    }
    ASSERT_TRUE(parsed) << line << ": " << parsed.error().message;
    EXPECT_EQ(parsed->serve, c.serve) << line;
  }
  auto withFolder = parseOptions({"--snapshots", "shots", "--serve"});
  ASSERT_TRUE(withFolder);
  EXPECT_EQ(withFolder->snapshots, "shots");
  EXPECT_EQ(withFolder->serve, 0);
}

}  // namespace
}  // namespace host::sim
