// The length probe: which replies are believed, which are asked again with a
// ranged GET, which are retried, and which end the download at once.
#include <gtest/gtest.h>

#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderFixture.h"

namespace downloader_test {
namespace {

using media_server::Fault;
using media_server::FaultKind;
using media_server::FaultScope;

Fault headLength(std::int64_t length) {
  Fault f;
  f.head_length = length;
  f.scope = FaultScope::Head;
  return f;
}

Fault headStatus(int status, int times) {
  Fault f = media_server::head_status(status);
  f.times = times;
  return f;
}

// A HEAD without length, then a ranged GET whose head tells the length and
// whose body `fault` spoils; the download's own requests are served whole.
Fault rangedGetSpoiledAfterItsHead(Fault fault) {
  fault.scope = FaultScope::Any;
  fault.head_length = -1;
  return media_server::first_times(fault, 2);
}

Fault headDelayedOnce() {
  Fault f = media_server::delay_by(std::chrono::seconds(5));  // far past the test's 0.3 s wait
  f.scope = FaultScope::Head;
  f.times = 1;
  return f;
}

Fault headNeverAnswered() {
  Fault f = media_server::fault_of(FaultKind::Held);
  f.scope = FaultScope::Head;
  return f;
}

struct ProbeCase {
  const char* name;
  const char* path;
  std::optional<Fault> fault;
  long failure;      // 0: the download must succeed
  int heads;         // HEAD requests answered (-1: not checked)
  int rangedProbes;  // GETs of bytes=0-0 asked
  // > 0: the unit's probe deadline, in seconds, and no stall limit that a
  // request could meet before it.
  double deadline = 0;
  // A short stall limit (stallSoon), for a row whose reply stalls on purpose.
  // Every other row counts the requests asked, which a request asked again
  // because a busy machine stretched a reply past that limit would change.
  bool shortStallLimit = false;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbeTest : public DownloaderTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, BelievesOnlyWhatTheServerProves) {
  const ProbeCase& c = GetParam();
  writeFile(dir_ / "www" / "empty.bin", "");
  if (c.fault) server_->set_fault(c.path, *c.fault);
  if (c.deadline > 0) {
    auto settings = qd::downloadSettings();
    settings.requestTimeout = 600;
    qd::setDownloadSettings(settings);
  } else if (c.shortStallLimit) {
    stallSoon();
  }
  std::string output = documentsDevicePath("probed.mp4");
  auto unit = QDFileMultiDownloadUnit::initWithURL(NSURL::URLWithString(url(c.path)).get());
  unit->setDelegate(client_);
  unit->setOutputPath(ns(output));
  unit->setProbeDeadline(c.deadline);
  unit->startMultiDownload();
  units_.push_back(unit);
  ASSERT_TRUE(runUntilEnded());
  drainMainQueue();

  auto failed = client_->reportsOf("failed");
  if (c.failure == 0) {
    ASSERT_TRUE(failed.empty()) << failed[0].errorText;
    ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
    std::string served = readFile(dir_ / "www" / std::string(c.path).substr(1));
    EXPECT_TRUE(readFile(host(output)) == served) << "the file differs from the served one";
  } else {
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].errorCode, c.failure) << failed[0].errorText;
    EXPECT_FALSE(std::filesystem::exists(host(output)));
  }
  int heads = 0;
  int ranged = 0;
  for (const auto& r : server_->requests()) {
    heads += r.method == "HEAD";
    ranged += r.method == "GET" && r.range == "bytes=0-0";
  }
  if (c.heads >= 0) {
    EXPECT_EQ(heads, c.heads);
  }
  EXPECT_EQ(ranged, c.rangedProbes);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ProbeTest,
    ::testing::Values(
        ProbeCase{"HeadStatesTheLength", "/three.bin", std::nullopt, 0, 1, 0},
        ProbeCase{"HeadSaysZeroForAFileWithBytes", "/three.bin", headLength(0), 0, 1, 1},
        ProbeCase{"HeadStatesNoLength", "/three.bin", headLength(-1), 0, 1, 1},
        ProbeCase{"AnEmptyFileConfirmedByTheRangedGet", "/empty.bin", std::nullopt, 0, 1, 1},
        ProbeCase{"HeadForbiddenForASignedAddress", "/three.bin", headStatus(403, -1), 0, 1, 1},
        ProbeCase{"HeadNotImplemented", "/three.bin", headStatus(501, -1), 0, 1, 1},
        ProbeCase{"HeadFailsEveryRetry", "/three.bin", headStatus(500, -1), 0, 5, 1},
        ProbeCase{"HeadUnavailableOnce", "/three.bin", headStatus(503, 1), 0, 2, 0},
        ProbeCase{"HeadTooManyRequestsOnce", "/three.bin", headStatus(429, 1), 0, 2, 0},
        // A HEAD not answered within the deadline is not asked again: the GET decides.
        ProbeCase{"HeadStalledOnce", "/three.bin", headDelayedOnce(), 0, -1, 1, 0, true},
        ProbeCase{"HeadNeverAnswered", "/three.bin", headNeverAnswered(), 0, -1, 1, 0.2},
        // The head of the ranged GET told the length: what its body does after
        // that is no reason to ask again.
        ProbeCase{"RangedGetDroppedAfterItsHead", "/three.bin",
                  rangedGetSpoiledAfterItsHead(media_server::drop_after(0)), 0, 1, 1},
        ProbeCase{"RangedGetStalledAfterItsHead", "/three.bin",
                  rangedGetSpoiledAfterItsHead(media_server::stall_after(0, std::chrono::seconds(5))), 0, 1, 1, 0,
                  true},
        // Addresses signed for GET only answer HEAD with any 4xx.
        ProbeCase{"HeadNotFound", "/three.bin", headStatus(404, -1), 0, 1, 1},
        ProbeCase{"HeadGone", "/three.bin", headStatus(410, -1), 0, 1, 1},
        ProbeCase{"HeadBadRequest", "/three.bin", headStatus(400, -1), 0, 1, 1},
        ProbeCase{"HeadRangeNotSatisfiable", "/three.bin", headStatus(416, -1), qd::kDownloadErrorProbeFailed, 1, 0},
        ProbeCase{"GoneForEveryRequest", "/three.bin", media_server::server_error(410, -1),
                  qd::kDownloadErrorProbeFailed, 1, 1},
        ProbeCase{"UnavailableForEveryRequest", "/three.bin", media_server::server_error(503, -1),
                  qd::kDownloadErrorProbeFailed, 5, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test

namespace downloader_test {
namespace {

struct MessageCase {
  const char* name;
  media_server::FaultKind kind;
  const char* text;  // what the failure says happened
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class ReplyMessageTest : public DownloaderTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ReplyMessageTest, TheFailureNamesWhatTheServerDid) {
  auto settings = qd::downloadSettings();
  settings.retries = 1;
  // The server makes a ten-megabyte head before it sends its first byte, which
  // a loaded machine under a sanitizer stretches past a second: the fixture's
  // short stall limit would rightly end the request first, as "no data", and
  // hide the message under test. No reply here stalls, so the limits (the
  // length probe's whole-request bound too) are ones that no slow machine
  // reaches, and the wait for the end is as long as the test's own time allows.
  settings.requestTimeout = 600;
  settings.probeTimeout = 600;
  qd::setDownloadSettings(settings);
  server_->set_fault("/small.bin", media_server::fault_of(GetParam().kind));
  start(url("/small.bin"), documentsDevicePath("message.mp4"));
  ASSERT_TRUE(runUntilEnded(90));
  auto failed = client_->reportsOf("failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].errorText.find(GetParam().text), std::string::npos) << failed[0].errorText;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyMessageTest,
    ::testing::Values(MessageCase{"AHeaderLineOfTenMegabytes", media_server::FaultKind::LongHeaderLine,
                                  "the server sent a header line longer than"},
                      MessageCase{"AStatusLineThatIsNotHttp", media_server::FaultKind::GarbageStatusLine,
                                  "the server's reply is not HTTP"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
