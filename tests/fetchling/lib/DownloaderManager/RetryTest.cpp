// Retry, fall back or halt: what retrying cannot fix is asked once, what it
// may fix is asked again, after the server's Retry-After when it gives one.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderFixture.h"

namespace downloader_test {
namespace {

using media_server::Fault;
using media_server::FaultScope;

Fault onRanges(Fault f) {
  f.scope = FaultScope::Get;
  return f;
}

struct RetryCase {
  const char* name;
  Fault fault;
  long failure;
  bool retried;  // some range was asked more than once
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class RetryTest : public DownloaderTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, AsksAgainOnlyWhatRetryingMayFix) {
  const RetryCase& c = GetParam();
  server_->set_fault("/three.bin", c.fault);
  std::string output = documentsDevicePath("retry.mp4");
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  drainMainQueue();
  auto failed = client_->reportsOf("failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].errorCode, c.failure) << failed[0].errorText;
  EXPECT_FALSE(std::filesystem::exists(host(output)));
  std::map<std::string, int> asked;
  for (const auto& r : server_->requests()) {
    if (r.method == "GET") ++asked[r.range];
  }
  bool repeated = false;
  for (const auto& [range, times] : asked) repeated = repeated || times > 1;
  EXPECT_EQ(repeated, c.retried);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RetryTest,
    ::testing::Values(
        RetryCase{"NotFound", onRanges(media_server::server_error(404, -1)), qd::kDownloadErrorBadStatus, false},
        RetryCase{"Gone", onRanges(media_server::server_error(410, -1)), qd::kDownloadErrorBadStatus, false},
        RetryCase{"Forbidden", onRanges(media_server::server_error(403, -1)), qd::kDownloadErrorBadStatus, false},
        RetryCase{"RedirectToAnotherScheme", onRanges(media_server::redirect_to("ftp://127.0.0.1/three.bin")),
                  qd::kDownloadErrorRangeFailed, false},
        RetryCase{"Unavailable", onRanges(media_server::server_error(503, -1)), qd::kDownloadErrorRangeFailed, true},
        RetryCase{"TooManyRequests", onRanges(media_server::server_error(429, -1)), qd::kDownloadErrorRangeFailed,
                  true},
        RetryCase{"RequestTimeout", onRanges(media_server::server_error(408, -1)), qd::kDownloadErrorRangeFailed,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// A 429 names how long to wait: the retry waits that long (here far longer
// than the test's own pause), not longer than the pause limit.
TEST_F(DownloaderTest, ATooManyRequestsReplyIsRetriedAfterItsRetryAfter) {
  Fault busy = onRanges(media_server::server_error(429, 1));
  busy.retry_after = "1";
  server_->set_fault("/small.bin", busy);
  std::string output = documentsDevicePath("later.mp4");
  auto began = std::chrono::steady_clock::now();
  start(url("/small.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  EXPECT_TRUE(readFile(host(output)) == small_);
  EXPECT_GE(waited, 1.0);

  // A Retry-After beyond the limit waits the limit.
  auto settings = qd::downloadSettings();
  settings.longestPause = 0.05;
  qd::setDownloadSettings(settings);
  busy.retry_after = "3600";
  server_->set_fault("/small.bin", busy);
  client_ = make<ReportClient>();
  start(url("/small.bin"), documentsDevicePath("capped.mp4"));
  ASSERT_TRUE(runUntilEnded());
  EXPECT_EQ(client_->reportsOf("finished").size(), 1u);
}

}  // namespace
}  // namespace downloader_test
