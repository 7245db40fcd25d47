// Replies that would hold a download for ever or fill the disk: a body
// without end, a server that trickles, interim replies without a reply, and a
// probe that never ends. Each is stopped and asked again; one that never gets
// better fails the download.
#include <gtest/gtest.h>

#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderFixture.h"
#include "ResumeFixture.h"

namespace downloader_test {
namespace {

using namespace std::chrono_literals;
using media_server::Fault;
using media_server::FaultKind;
using media_server::FaultScope;

using media_server::first_times;

Fault onRangesOnly(Fault f) { return media_server::only_on(std::move(f), FaultScope::Get); }
Fault onHead(Fault f) { return media_server::only_on(std::move(f), FaultScope::Head); }

struct SlowCase {
  const char* name;
  Fault fault;
  long lowSpeedTime;    // seconds; the download's low-speed window
  double probeTimeout;  // seconds
  double requestTimeout;  // seconds: the longest wait for further data
  long failure;         // 0: the download succeeds once the fault has passed
  const char* reason;   // in the failure's text
};

void PrintTo(const SlowCase& c, std::ostream* os) { *os << c.name; }

// The wait for further data: well past the faults' 50 and 100 ms, and past
// what a busy machine under a sanitizer takes to answer the probe's HEAD,
// which has the same wait.
constexpr double kWait = 2.0;

class SlowReplyTest : public DownloaderTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowReplyTest, IsStoppedAndAskedAgain) {
  const SlowCase& c = GetParam();
  auto settings = qd::downloadSettings();
  settings.lowSpeedTime = c.lowSpeedTime;
  settings.probeTimeout = c.probeTimeout;
  settings.requestTimeout = c.requestTimeout;
  settings.retries = 2;
  qd::setDownloadSettings(settings);
  server_->set_fault("/small.bin", c.fault);
  std::string output = documentsDevicePath("slow.mp4");
  start(url("/small.bin"), output);
  ASSERT_TRUE(runUntilEnded()) << "the download was held";
  drainMainQueue();
  auto failed = client_->reportsOf("failed");
  if (c.failure == 0) {
    ASSERT_TRUE(failed.empty()) << failed[0].errorText;
    EXPECT_TRUE(readFile(host(output)) == small_);
  } else {
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].errorCode, c.failure) << failed[0].errorText;
    EXPECT_NE(failed[0].errorText.find(c.reason), std::string::npos) << failed[0].errorText;
    // What a trickle brought before it was stopped may be kept for a resume.
    expectNoPartialOrAResumableOne(output, small_);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SlowReplyTest,
    ::testing::Values(
        SlowCase{"EndlessBody", media_server::fault_of(FaultKind::EndlessBody), 30, 60, kWait,
                 qd::kDownloadErrorRangeFailed, "longer than"},
        SlowCase{"EndlessBodyOnce", first_times(media_server::fault_of(FaultKind::EndlessBody), 1), 30, 60, kWait, 0, ""},
        // One byte every 50 ms never stalls the wait for data; the low speed ends it.
        SlowCase{"TrickleOnce", first_times(onRangesOnly(media_server::trickle_every(50ms)), 1), 1, 60, kWait, 0, ""},
        SlowCase{"Trickle", onRangesOnly(media_server::trickle_every(50ms)), 1, 60, kWait, qd::kDownloadErrorRangeFailed,
                 "too slow"},
        // Interim replies every 100 ms are no data: the wait for data ends the request.
        SlowCase{"InterimsOnce", first_times(onRangesOnly(media_server::interims_every(100ms)), 1), 30, 60, kWait, 0, ""},
        SlowCase{"Interims", onRangesOnly(media_server::interims_every(100ms)), 30, 60, kWait, qd::kDownloadErrorRangeFailed,
                 "no data"},
        // A HEAD trickled past its deadline (0.5 s; the wait for data is 30 s here) is asked again.
        SlowCase{"TrickledProbeOnce", first_times(onHead(media_server::trickle_every(50ms)), 1), 30, 0.5, 30, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
