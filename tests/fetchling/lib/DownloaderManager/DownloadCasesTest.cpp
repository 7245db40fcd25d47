// The ranged download against a server with faults: every case ends with a
// byte-exact file and one finish, or with one failure report and no file but
// one that can be resumed.
#include <gtest/gtest.h>

#include <limits>

#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderFixture.h"
#include "ResumeFixture.h"

namespace downloader_test {
namespace {

using namespace std::chrono_literals;
using media_server::Fault;
using media_server::FaultKind;
using media_server::FaultScope;

using media_server::first_times;
using media_server::only_on;

// Runs one download per table row against the test server, with the row's fault set on its path
// beforehand, and judges it by the client's reports, the file on disk and the unit's state. The
// failure code picks the branch: 0 asks for a finish and the exact bytes, while another value asks
// for one failure report carrying that code. Both branches read the reports after the main queue
// is drained, so a report that trails the end is counted too.
struct Case {
  const char* name;
  std::optional<Fault> fault;  // on the path asked for
  const char* path;            // "/three.bin" unless it is a redirecting one
  long failure;                // 0: the download must succeed; else the error code
};

// GoogleTest finds this by argument-dependent lookup and shows a row by its name; without it a
// failure would print the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DownloadCaseTest : public DownloaderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DownloadCaseTest, EndsWithTheWholeFileOrOneFailureAndNoFile) {
  const Case& c = GetParam();
  // The fault must be in place before the start, because the length probe goes out first and some
  // rows aim at it.
  if (c.fault) server_->set_fault(c.path, *c.fault);
  if (c.fault && c.fault->kind == FaultKind::Stall) stallSoon();
  std::string output = documentsDevicePath("out.mp4");
  auto unit = start(url(c.path), output);
  // A body dropped every 100 kB is two hundred requests: a busy machine under
  // a sanitizer needs more than the usual wait for them.
  ASSERT_TRUE(runUntilEnded(90)) << "no finish or failure report";
  drainMainQueue();

  auto reports = client_->reports();
  for (const Report& r : reports) EXPECT_TRUE(r.onMain) << r.kind;
  if (c.failure == 0) {
    // The message is built only when the assertion fails, so indexing the first failure is in
    // range here.
    ASSERT_EQ(client_->reportsOf("failed").size(), 0u) << client_->reportsOf("failed")[0].errorText;
    ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
    EXPECT_EQ(reports.back().kind, "finished");
    EXPECT_EQ(reports.back().path, output);
    // The next checks read the last report but one; with fewer than two reports the unsigned index
    // would wrap around.
    ASSERT_GE(reports.size(), 2u);
    // The finish has to follow directly on a full progress report, and the comparison with 1.0 is
    // exact, with no tolerance for rounding.
    EXPECT_EQ(reports[reports.size() - 2].kind, "progress");
    EXPECT_EQ(reports[reports.size() - 2].progress, 1.0);
    double last = 0;
    for (const Report& r : client_->reportsOf("progress")) {
      EXPECT_GE(r.progress, last);
      last = r.progress;
    }
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte strings on a
    // mismatch.
    EXPECT_TRUE(readFile(host(output)) == three_) << "the file differs from the served one";
    EXPECT_EQ(unit->state(), QDFileMultiDownloadUnit::State::Finished);
  } else {
    auto failed = client_->reportsOf("failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(reports.back().kind, "failed") << "a report came after the failure";
    EXPECT_EQ(client_->reportsOf("finished").size(), 0u);
    EXPECT_EQ(failed[0].errorDomain, qd::kDownloadErrorDomain);
    EXPECT_EQ(failed[0].errorCode, c.failure) << failed[0].errorText;
    EXPECT_FALSE(failed[0].errorText.empty());
    // A failure may leave bytes behind as long as a later run can resume from them, so plain
    // absence of the file is not demanded.
    expectNoPartialOrAResumableOne(output, three_);
    EXPECT_EQ(unit->state(), QDFileMultiDownloadUnit::State::Failed);
  }
}

// The same fault changes its result with how often and where it strikes. A missing Content-Range
// on each reply ends in kDownloadErrorRangeFailed, but limited to two replies it is outlived by
// the retries and the row expects 0. A 503 on each request already stops the probe, while a 500
// limited to GET lets the HEAD through and fails the ranges. Row names become test names, so they
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadCaseTest,
    ::testing::Values(
        Case{"Plain", std::nullopt, "/three.bin", 0},
        Case{"IgnoresRange", media_server::fault_of(FaultKind::IgnoreRange), "/three.bin", 0},
        Case{"NoRanges", media_server::fault_of(FaultKind::NoRanges), "/three.bin", 0},
        Case{"IgnoresRangeOnce", first_times(media_server::fault_of(FaultKind::IgnoreRange), 1), "/three.bin", 0},
        Case{"ShiftedContentRange", media_server::fault_of(FaultKind::ShiftedContentRange), "/three.bin",
             qd::kDownloadErrorRangeFailed},
        Case{"MissingContentRange", media_server::fault_of(FaultKind::MissingContentRange), "/three.bin",
             qd::kDownloadErrorRangeFailed},
        Case{"MissingContentRangeTwice", first_times(media_server::fault_of(FaultKind::MissingContentRange), 2),
             "/three.bin", 0},
        Case{"ShortBody", media_server::fault_of(FaultKind::ShortBody), "/three.bin", qd::kDownloadErrorRangeFailed},
        Case{"ShortBodyOnce", first_times(media_server::fault_of(FaultKind::ShortBody), 1), "/three.bin", 0},
        // Every reply cut part-way: each goes on from where it was cut; a cut
        // that brought bytes is no failure, one that brought next to nothing
        // counts against the retries.
        Case{"DroppedMidBody", media_server::drop_after(100000), "/three.bin", 0},
        Case{"DroppedRightAfterItsHead", media_server::drop_after(1000), "/three.bin", qd::kDownloadErrorRangeFailed},
        Case{"DroppedMidBodyOnce", first_times(media_server::drop_after(100000), 1), "/three.bin", 0},
        Case{"StallPastTheTimeout", media_server::stall_after(1000, 10s), "/three.bin", qd::kDownloadErrorRangeFailed},
        Case{"StallPastTheTimeoutOnce", first_times(media_server::stall_after(1000, 10s), 1), "/three.bin", 0},
        Case{"ServerErrorEverywhere", media_server::server_error(503, -1), "/three.bin", qd::kDownloadErrorProbeFailed},
        Case{"ServerErrorOnRangesTwice", only_on(media_server::server_error(503, 2), FaultScope::Get), "/three.bin", 0},
        Case{"ServerErrorOnRanges", only_on(media_server::server_error(500, -1), FaultScope::Get), "/three.bin",
             qd::kDownloadErrorRangeFailed},
        Case{"HeadWithoutLength", media_server::fault_of(FaultKind::HeadNoContentLength), "/three.bin", 0},
        Case{"HeadRefused", media_server::fault_of(FaultKind::HeadRefused), "/three.bin", 0},
        Case{"Redirected", media_server::redirect_to("/three.bin"), "/moved.bin", 0},
        Case{"RedirectedToNonHttp", media_server::redirect_to("ftp://127.0.0.1/three.bin"), "/moved.bin",
             qd::kDownloadErrorProbeFailed},
        Case{"RedirectedToNonHttpForRanges", only_on(media_server::redirect_to("ftp://127.0.0.1/three.bin"),
                                                   FaultScope::Get),
             "/three.bin", qd::kDownloadErrorRangeFailed},
        Case{"Missing", std::nullopt, "/nothing-here.bin", qd::kDownloadErrorProbeFailed},
        Case{"ClaimsExabytes", media_server::claimed_length(std::numeric_limits<std::int64_t>::max()), "/three.bin",
             qd::kDownloadErrorNoSpace},
        Case{"ClaimsALargerFile", media_server::claimed_length(std::int64_t{1} << 30), "/three.bin",
             qd::kDownloadErrorFileChanged},
        Case{"RangesClaimExabytes",
             only_on(media_server::claimed_length(std::numeric_limits<std::int64_t>::max()), FaultScope::Get),
             "/three.bin", qd::kDownloadErrorFileChanged}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
