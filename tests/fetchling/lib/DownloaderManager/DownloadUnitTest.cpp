// The download unit's own cases: range requests and progress at the range
// edges, the default path, starts that cannot download, the weak client,
// cancel, and the two log lines.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <set>

#include "DownloaderManager/ByteRanges.h"
#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloadSettings.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSNumber.h"
#include "DownloaderFixture.h"

namespace downloader_test {
namespace {

// Exercises the download unit through its client's reports, the server's record of requests and
// the file left on disk. The parameterized tests cover lengths around the 10485760-byte range size
// and starts without a usable address; the rest take one situation each, such as a lost client or
// a full disk. Faults, settings and size limits are put in place before the start. The two cancel
// tests watch a server counter to learn that the transfers or the probe are out, and only then
// cancel.
struct EdgeCase {
  long long length;
  std::set<std::string> ranges;
  std::vector<std::vector<double>> progressOptions;  // the reports, in one of these orders
};

class RangeEdgeTest : public DownloaderTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(RangeEdgeTest, AsksForEachPlannedRangeAndReportsOncePerRange) {
  const EdgeCase& c = GetParam();
  std::string body = patternBytes(static_cast<std::size_t>(c.length), 21);
  writeFile(dir_ / "www" / "edge.bin", body);
  std::string output = documentsDevicePath("edge.mp4");
  start(url("/edge.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  drainMainQueue();

  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  std::vector<double> progress;
  for (const Report& r : client_->reportsOf("progress")) progress.push_back(r.progress);
  // Ranges may complete in either order, so the whole list of reports has to match one of the
  // allowed lists exactly.
  EXPECT_NE(std::find(c.progressOptions.begin(), c.progressOptions.end(), progress), c.progressOptions.end());
  EXPECT_EQ(client_->reports().back().kind, "finished");
  std::set<std::string> asked;
  for (const auto& r : server_->requests()) {
    if (r.method == "GET") asked.insert(r.range);
  }
  EXPECT_EQ(asked, c.ranges);
  EXPECT_TRUE(readFile(host(output)) == body);
}

constexpr double kL = 10485761.0;

// At 10485761 bytes the first range takes bytes 0 to 10485759 and the second the single byte
// 10485760. If the single byte arrives first, progress is 1/10485761, otherwise 10485760/10485761,
// and then 1.0 in both orders. Lengths 0 and 1 both show bytes=0-0, but for 0 it is the probe's
// question and for 1 the only range.
INSTANTIATE_TEST_SUITE_P(
    Lengths, RangeEdgeTest,
    // A HEAD's length of 0 is confirmed by the probe's GET of bytes=0-0 (a 416 of "bytes */0").
    ::testing::Values(EdgeCase{0, {"bytes=0-0"}, {{1.0}}}, EdgeCase{1, {"bytes=0-0"}, {{1.0}}},
                      EdgeCase{10485759, {"bytes=0-10485758"}, {{1.0}}},
                      EdgeCase{10485760, {"bytes=0-10485759"}, {{1.0}}},
                      EdgeCase{10485761,
                               {"bytes=0-10485759", "bytes=10485760-10485760"},
                               {{1.0 / kL, 1.0}, {10485760.0 / kL, 1.0}}}),
    [](const auto& info) { return "Length" + std::to_string(info.param.length); });

TEST_F(DownloaderTest, UnsetOutputPathNamesTheFileAfterTheCalendarYearInDocuments) {
  // The clock is read on both sides of the download, so a run that crosses New Year accepts either
  // year.
  std::time_t before = std::time(nullptr);
  auto unit = start(url("/small.bin"), "");
  ASSERT_TRUE(runUntilEnded());
  std::time_t after = std::time(nullptr);
  auto finished = client_->reportsOf("finished");
  ASSERT_EQ(finished.size(), 1u);
  const std::string& path = finished[0].path;
  EXPECT_EQ(path, textOf(unit->outputPath()));
  std::smatch m;
  // Fourteen digits in all: four for the year, which are captured, and ten for month, day, hour,
  // minute and second, as in 20241231120000.
  ASSERT_TRUE(std::regex_match(path, m, std::regex(".*/Documents/([0-9]{4})[0-9]{10}\\.mp4"))) << path;
  std::set<int> years;
  for (std::time_t t : {before, after}) {
    std::tm local{};
    localtime_r(&t, &local);
    years.insert(local.tm_year + 1900);
  }
  EXPECT_TRUE(years.count(std::stoi(m[1].str()))) << path;
  EXPECT_TRUE(readFile(host(path)) == small_);
}

struct NoAddressCase {
  const char* name;
  // A function and not a ready object, so the address is made when the test runs rather than while
  // the table is registered.
  Ref<NSObject> (*url)();
};

void PrintTo(const NoAddressCase& c, std::ostream* os) { *os << c.name; }

class NoAddressTest : public DownloaderTest, public ::testing::WithParamInterface<NoAddressCase> {};

TEST_P(NoAddressTest, ReportsOneFailureAfterTheStartReturns) {
  auto unit = start(GetParam().url().get(), documentsDevicePath("none.mp4"));
  // The failure has to come later, so that the caller is not called back before the start has
  // returned the unit.
  EXPECT_TRUE(client_->reports().empty()) << "reported inside startMultiDownload";
  ASSERT_TRUE(runUntilEnded());
  drainMainQueue();
  auto failed = client_->reportsOf("failed");
  ASSERT_EQ(client_->reports().size(), 1u);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].errorCode, qd::kDownloadErrorNoAddress);
  EXPECT_TRUE(failed[0].onMain);
  EXPECT_EQ(server_->requests().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, NoAddressTest,
    ::testing::Values(NoAddressCase{"Nil", [] { return Ref<NSObject>(); }},
                      NoAddressCase{"AString", [] { return Ref<NSObject>(ns("http://127.0.0.1/a.bin")); }},
                      NoAddressCase{"ANumber", [] { return Ref<NSObject>(NSNumber::numberWithInt(3)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloaderTest, AGoneClientHearsNothingAndTheDownloadStillCompletes) {
  std::string output = documentsDevicePath("weak.mp4");
  auto unit = start(url("/three.bin"), output);
  Weak<ReportClient> watched(client_);
  // Reassigning drops the fixture's strong reference; if the unit held one as well, the lock below
  // would still succeed.
  client_ = make<ReportClient>();  // the unit's client is gone now
  EXPECT_FALSE(watched.lock());
  EXPECT_FALSE(unit->delegate());
  // The new client was not given to this unit, so the end is read from the unit's own state.
  ASSERT_TRUE(runUntil([&] { return unit->state() == QDFileMultiDownloadUnit::State::Finished; }));
  EXPECT_TRUE(readFile(host(output)) == three_);
}

TEST_F(DownloaderTest, AFileLeftAtTheOutputPathGoesEvenWhenTheProbeFails) {
  std::string output = documentsDevicePath("old.mp4");
  writeFile(host(output), "left from an earlier run");
  // This address has no file behind it, so the old file's removal must not depend on a successful
  // probe.
  start(url("/nothing-here.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  EXPECT_EQ(client_->reportsOf("failed").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(host(output)));
}

TEST_F(DownloaderTest, AMissingFolderFailsTheDownloadInsteadOfFinishingIt) {
  std::string output = documentsDevicePath("no/such/folder/out.mp4");
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  auto failed = client_->reportsOf("failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].errorCode, qd::kDownloadErrorFileFailed);
  EXPECT_NE(failed[0].errorText.find("does not exist"), std::string::npos) << failed[0].errorText;
  EXPECT_TRUE(client_->reportsOf("finished").empty());
  EXPECT_EQ(server_->request_count("/three.bin", "GET"), 0u);
}

TEST_F(DownloaderTest, CancelStopsTheTransfersRemovesTheFileAndReportsNothing) {
  auto settings = qd::downloadSettings();
  // Longer than the 20-second stall, so a request timeout cannot end the transfers before the
  // cancel does.
  settings.requestTimeout = 30;
  qd::setDownloadSettings(settings);
  server_->set_fault("/three.bin", media_server::stall_after(100, std::chrono::seconds(20)));
  std::string output = documentsDevicePath("cancelled.mp4");
  auto unit = start(url("/three.bin"), output);
  ASSERT_TRUE(runUntil([&] { return server_->request_count("/three.bin", "GET") == 3; }));
  // Without this the removal check below could pass for a file that was not there.
  ASSERT_TRUE(std::filesystem::exists(host(output)));
  // Progress may already have been reported, so the later count is compared with this one and not
  // with zero.
  std::size_t before = client_->reports().size();
  unit->cancel();
  EXPECT_EQ(unit->state(), QDFileMultiDownloadUnit::State::Cancelled);
  ASSERT_TRUE(runUntil([&] { return !std::filesystem::exists(host(output)); }));
  drainMainQueue();
  EXPECT_EQ(client_->reports().size(), before) << "a report came after the cancel";
  unit->cancel();  // a second cancel changes nothing
  EXPECT_EQ(unit->state(), QDFileMultiDownloadUnit::State::Cancelled);
}

// A file the disk cannot take fails when it is sized, before any range.
TEST_F(DownloaderTest, AFileLargerThanTheDiskTakesFailsWithoutAPartialFile) {
  std::string output = documentsDevicePath("too-big.mp4");
  {
    // The limit is 1048576 bytes, while three ranges mean more than 20971520. It ends with the
    // braces, before the checks.
    test_files::FileSizeLimit limit(1 << 20);  // below the 3-range file, above nothing else
    start(url("/three.bin"), output);
    ASSERT_TRUE(runUntilEnded());
  }
  drainMainQueue();
  auto failed = client_->reportsOf("failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].errorCode, qd::kDownloadErrorFileFailed) << failed[0].errorText;
  // The code alone would also fit a failed write; the text shows that sizing the file was what
  // failed.
  EXPECT_NE(failed[0].errorText.find("cannot size"), std::string::npos) << failed[0].errorText;
  EXPECT_EQ(client_->reportsOf("finished").size(), 0u);
  EXPECT_EQ(server_->request_count("/three.bin", "GET"), 0u);
  EXPECT_FALSE(std::filesystem::exists(host(output)));
}

// Cancelled while the length probe is out: the probe's late answer starts no
// transfer, makes no file and brings no report.
TEST_F(DownloaderTest, CancelDuringTheProbeStartsNothingAndReportsNothing) {
  // The 300 ms delay leaves time to cancel before the answer and is a fifth of the 1.5 s wait
  // below. Only the HEAD is slowed, so a GET sent after the cancel would be answered at once and
  // counted within that wait.
  media_server::Fault slowHead = media_server::delay_by(std::chrono::milliseconds(300));
  slowHead.scope = media_server::FaultScope::Head;
  server_->set_fault("/three.bin", slowHead);
  std::string output = documentsDevicePath("cancelled-early.mp4");
  auto unit = start(url("/three.bin"), output);
  // The server counts a request once answered: the accepted connection tells
  // that the probe is out and held.
  ASSERT_TRUE(runUntil([&] { return server_->connections_accepted() >= 1; }));
  unit->cancel();
  EXPECT_EQ(unit->state(), QDFileMultiDownloadUnit::State::Cancelled);
  // Well past the probe's answer, nothing has followed it.
  EXPECT_FALSE(runUntil([&] { return server_->request_count("/three.bin", "GET") > 0 || !client_->reports().empty(); },
                        1.5));
  drainMainQueue();
  for (const Report& r : client_->reports()) ADD_FAILURE() << "a report came after the cancel: " << r.kind << " " << r.errorText;
  EXPECT_EQ(server_->request_count("/three.bin", "GET"), 0u);
  EXPECT_FALSE(std::filesystem::exists(host(output)));
}

TEST_F(DownloaderTest, LogsTheReplyAndRequestHeaders) {
  fdn::LogCapture log(false);
  start(url("/small.bin"), documentsDevicePath("logged.mp4"));
  ASSERT_TRUE(runUntilEnded());
  std::size_t replies = 0, requests = 0;
  for (const std::string& text : log.texts()) {
    // Searching back from position 0 can match only at the start of the text, which makes this a
    // prefix test.
    if (text.rfind("allHeaderFields:", 0) == 0) ++replies;
    if (text.rfind("requestHeader:", 0) == 0) {
      ++requests;
      EXPECT_NE(text.find("bytes=0-4999"), std::string::npos) << text;
    }
  }
  // One of each, as the 5000 bytes of small.bin fit a single range, asked for as bytes=0-4999.
  EXPECT_EQ(replies, 1u);
  EXPECT_EQ(requests, 1u);
}

}  // namespace
}  // namespace downloader_test
