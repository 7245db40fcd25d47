// Servers without ranges: the file comes whole with one request, exact, with
// at most about one file's worth of bytes sent beyond it.
#include <gtest/gtest.h>

#include "downloader_fixture.h"

namespace downloader_test {
namespace {

using media_server::Fault;
using media_server::FaultKind;

struct NoRangeCase {
  const char* name;
  Fault fault;
};

void PrintTo(const NoRangeCase& c, std::ostream* os) { *os << c.name; }

Fault headWithoutLengthAndNoRanges() {
  // A HEAD without length, then a 200 to the ranged GET of the probe too.
  Fault f = media_server::fault_of(FaultKind::IgnoreRange);
  f.scope = media_server::FaultScope::Any;
  return f;
}

class NoRangeTest : public DownloaderTest, public ::testing::WithParamInterface<NoRangeCase> {};

TEST_P(NoRangeTest, GetsTheExactFileWithOneWholeRequest) {
  server_->set_fault("/three.bin", GetParam().fault);
  std::string output = documentsDevicePath("whole.mp4");
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  drainMainQueue();

  auto failed = client_->reportsOf("failed");
  ASSERT_TRUE(failed.empty()) << failed[0].errorText;
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  EXPECT_TRUE(readFile(host(output)) == three_);
  auto progress = client_->reportsOf("progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().progress, 1.0);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].progress, progress[i - 1].progress);

  std::int64_t sent = 0;
  std::size_t whole = 0;
  for (const auto& r : server_->requests()) {
    sent += r.body_bytes;
    if (r.method == "GET" && r.status == 200) ++whole;
  }
  EXPECT_GE(whole, 1u);
  // Each whole reply started but stopped counts at most what was sent of it.
  EXPECT_LE(sent, 2 * static_cast<std::int64_t>(three_.size())) << whole << " whole replies";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NoRangeTest,
    ::testing::Values(NoRangeCase{"IgnoresRange", media_server::fault_of(FaultKind::IgnoreRange)},
                      NoRangeCase{"AcceptRangesNone", media_server::fault_of(FaultKind::NoRanges)},
                      NoRangeCase{"NoLengthInTheHead", headWithoutLengthAndNoRanges()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
