// Servers without ranges: the file comes whole with one request, exact, and
// no request is made again.
#include <gtest/gtest.h>

#include <set>

#include "DownloaderFixture.h"
#include "DownloaderManager/DownloadSettings.h"

namespace downloader_test {
namespace {

using media_server::Fault;
using media_server::FaultKind;

struct NoRangeCase {
  const char* name;
  Fault fault;
  std::size_t mostGets;  // the probe's, the ranges asked before a whole reply showed, the whole request
};

void PrintTo(const NoRangeCase& c, std::ostream* os) { *os << c.name; }

Fault headWithoutLengthAndNoRanges() {
  // A HEAD without length, then a 200 to the ranged GET of the probe too.
  Fault f = media_server::fault_of(FaultKind::IgnoreRange);
  f.scope = media_server::FaultScope::Any;
  f.head_length = -1;
  return f;
}

Fault acceptRangesNone() {
  Fault f = media_server::fault_of(FaultKind::NoRanges);
  f.scope = media_server::FaultScope::Any;  // the HEAD says so too
  return f;
}

Fault silentAboutRanges() {
  Fault f = media_server::fault_of(FaultKind::IgnoreRange);
  f.scope = media_server::FaultScope::Any;
  f.advertise_ranges = false;  // as a plain file server says nothing of ranges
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

  // Nothing is asked again: the whole reply that came goes on as the one
  // request, and the ranges asked with it stop.
  std::size_t gets = 0;
  std::set<std::string> ranges;
  for (const auto& r : server_->requests()) {
    if (r.method != "GET") continue;
    ++gets;
    EXPECT_TRUE(ranges.insert(r.range).second) << "asked again: " << r.range;
  }
  EXPECT_LE(gets, GetParam().mostGets);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NoRangeTest,
    ::testing::Values(NoRangeCase{"IgnoresRange", media_server::fault_of(FaultKind::IgnoreRange), 3},
                      NoRangeCase{"AcceptRangesNone", acceptRangesNone(), 1},
                      // The first range goes alone until it shows a 206: it brings the file.
                      NoRangeCase{"SaysNothingOfRanges", silentAboutRanges(), 1},
                      NoRangeCase{"NoLengthInTheHead", headWithoutLengthAndNoRanges(), 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
