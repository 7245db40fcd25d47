// Downloads that resume, in process: what a failed run leaves, that the next
// run asks only for the missing ranges of the very same file, and that any doubt
// about the pieces (a damaged or foreign state, another file on the server, a
// partial file that changed) starts over, exactly, with a log line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "DownloaderManager/ByteRanges.h"
#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloadSettings.h"
#include "foundation/NSLog.h"
#include "ResumeFixture.h"

namespace downloader_test {
namespace {

namespace fs = std::filesystem;

media_server::Fault errorsOnRanges() {
  media_server::Fault f = media_server::server_error(500, -1);
  f.scope = media_server::FaultScope::Get;
  return f;
}

class ResumeRunTest : public ResumeTest {
 protected:
  // A run of `path` into `output` that fails after `ranges` ranges were
  // written; its state file as it was left.
  qd::ResumeState leaveAFailedRun(const std::string& path, const std::string& output, int ranges = 1) {
    faultAfterRanges(path, ranges, errorsOnRanges(), heldAtLeast(output, ranges));
    start(url(path), output);
    EXPECT_TRUE(runUntilEnded());
    auto failed = client_->reportsOf("failed");
    EXPECT_EQ(failed.size(), 1u);
    std::string why = failed.empty() ? std::string("no failure") : failed[0].errorText;
    serveNormallyToANewClient();
    auto state = stateOf(output);
    EXPECT_TRUE(state) << "the failed run left no state file; it failed with: " << why;
    EXPECT_TRUE(fs::exists(host(output))) << "the failed run left no partial file";
    return state.value_or(qd::ResumeState{});
  }

  // The server's faults and its requests so far forgotten, and a new client.
  void serveNormallyToANewClient() {
    faultAfterRanges("", -1, {});
    server_->clear_faults();
    forgetRequests();
    client_ = make<ReportClient>();
  }

  // Whether the state beside `output` holds at least `ranges` ranges.
  std::function<bool()> heldAtLeast(const std::string& output, std::size_t ranges) const {
    return [this, output, ranges] {
      auto state = stateOf(output);
      std::size_t n = 0;
      for (const auto& run : state ? state->written : std::vector<qd::IndexRun>{}) n += run.last - run.first + 1;
      return n >= ranges;
    };
  }

  Ref<QDFileMultiDownloadUnit> resume(const std::string& path, const std::string& output, bool resumes = true) {
    auto unit = QDFileMultiDownloadUnit::initWithURL(NSURL::URLWithString(url(path)).get());
    unit->setDelegate(client_);
    unit->setOutputPath(ns(output));
    unit->setResumes(resumes);
    unit->startMultiDownload();
    units_.push_back(unit);
    return unit;
  }
};

TEST_F(ResumeRunTest, AFailedRunKeepsItsPiecesAndTheNextAsksOnlyForTheMissingRanges) {
  std::string output = documentsDevicePath("resumed.mp4");
  qd::ResumeState left = leaveAFailedRun("/three.bin", output);
  ASSERT_EQ(left.written.size(), 1u);
  EXPECT_EQ(left.identity.address, url("/three.bin"));
  EXPECT_EQ(left.identity.total, static_cast<long long>(three_.size()));

  fdn::LogCapture log(false);
  resume("/three.bin", output);
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  auto missing = rangesMissing(static_cast<long long>(three_.size()), left.written);
  auto asked = rangesAsked("/three.bin");
  EXPECT_EQ(std::set<long long>(asked.begin(), asked.end()), missing);
  EXPECT_EQ(asked.size(), missing.size()) << "a range was asked twice: " << describeRequests();
  EXPECT_TRUE(readFile(host(output)) == three_);
  EXPECT_FALSE(fs::exists(host(qd::resumeStatePath(output)))) << "the state outlived the download";
  EXPECT_TRUE(log.contains("resuming")) << "no line says the download resumes";

  // Progress starts at the bytes already held.
  auto progress = client_->reportsOf("progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.front().progress, static_cast<double>(qd::kRangeSize) / three_.size());
}

// A state names bytes before they are flushed, and names apart what is on
// the disk: a run on the system that wrote it takes all of it up, one after
// a restart (another boot) only the flushed part, asking for the rest again.
struct UnflushedCase {
  const char* name;
  bool sameSystem;
};

class ResumeUnflushedTest : public ResumeRunTest, public ::testing::WithParamInterface<UnflushedCase> {};

TEST_P(ResumeUnflushedTest, AStatesUnflushedRangesAreTakenUpOnlyOnTheSystemThatWroteThem) {
  std::string output = documentsDevicePath("unflushed.mp4");
  qd::ResumeState left = leaveAFailedRun("/three.bin", output);
  ASSERT_EQ(left.written.size(), 1u);
  // As a run that had flushed nothing yet would have left it.
  qd::ResumeStateFile file(output);
  std::string here = file.system();
  if (here.empty()) GTEST_SKIP() << "this kernel names no boot or no mount of a file (statx)";
  left.flushed = {};
  left.system = GetParam().sameSystem ? here : "another-boot" + here.substr(here.find(' '));
  ASSERT_EQ(file.save(1, left), "");

  resume("/three.bin", output);
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  auto asked = rangesAsked("/three.bin");
  auto want = GetParam().sameSystem ? rangesMissing(static_cast<long long>(three_.size()), left.written)
                                    : allRanges(static_cast<long long>(three_.size()));
  EXPECT_EQ(std::set<long long>(asked.begin(), asked.end()), want) << describeRequests();
  EXPECT_EQ(asked.size(), want.size()) << "a range was asked twice: " << describeRequests();
  EXPECT_TRUE(readFile(host(output)) == three_);
}

INSTANTIATE_TEST_SUITE_P(Systems, ResumeUnflushedTest,
                         ::testing::Values(UnflushedCase{"SameBootAndMount", true},
                                           UnflushedCase{"AfterARestart", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply can end a while after its last byte (here the server names no
// length and closes the connection a second and a half later): a failure of
// the other ranges in that time keeps the range it brought, and the next run
// asks only for the others. The other ranges fail until the reply's bytes
// are all in (a state names them), then fail for good.
TEST_F(ResumeRunTest, ARangeWhoseReplyEndsAfterTheFailureCameIsKept) {
  auto settings = qd::downloadSettings();
  settings.connectionsPerHost = 3;
  settings.retries = 1000;
  settings.firstRetryPause = settings.longestPause = 0.05;
  qd::setDownloadSettings(settings);
  media_server::Fault lateClose = media_server::first_times(media_server::fault_of(media_server::FaultKind::LateClose), 1);
  lateClose.duration = std::chrono::milliseconds(1500);
  server_->set_faults("/three.bin", {lateClose, errorsOnRanges()});
  std::string output = documentsDevicePath("late.mp4");
  auto allIn = heldAtLeast(output, 1);
  faultAfterRanges("/three.bin", 1, errorsOnRanges(), [allIn] {
    if (!allIn()) return false;
    auto failNow = qd::downloadSettings();
    failNow.retries = 0;
    qd::setDownloadSettings(failNow);
    return true;
  });
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("failed").size(), 1u);
  auto left = stateOf(output);
  ASSERT_TRUE(left) << "the failed run left no state file";
  ASSERT_EQ(left->written.size(), 1u) << "the state names no range";
  EXPECT_EQ(left->written[0].first, left->written[0].last);

  serveNormallyToANewClient();
  resume("/three.bin", output);
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  auto missing = rangesMissing(static_cast<long long>(three_.size()), left->written);
  auto asked = rangesAsked("/three.bin");
  EXPECT_EQ(std::set<long long>(asked.begin(), asked.end()), missing) << describeRequests();
  EXPECT_EQ(asked.size(), missing.size()) << "a range was asked twice: " << describeRequests();
  EXPECT_TRUE(readFile(host(output)) == three_);
}

TEST_F(ResumeRunTest, ResumingTwiceAfterTwoFailuresStillAsksEachRangeOnce) {
  std::string output = documentsDevicePath("twice.mp4");
  leaveAFailedRun("/three.bin", output, 1);
  faultAfterRanges("/three.bin", 1, errorsOnRanges(), heldAtLeast(output, 2));
  resume("/three.bin", output);
  ASSERT_TRUE(runUntilEnded());
  auto secondFailure = client_->reportsOf("failed");
  ASSERT_EQ(secondFailure.size(), 1u);
  auto held = stateOf(output);
  ASSERT_TRUE(held) << "the second failed run left no state; it failed with: " << secondFailure[0].errorText
                    << describeRequests();
  EXPECT_EQ(rangesMissing(static_cast<long long>(three_.size()), held->written).size(), 1u);

  serveNormallyToANewClient();
  resume("/three.bin", output);
  ASSERT_TRUE(runUntilEnded());
  auto failed = client_->reportsOf("failed");
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u)
      << "failed: " << (failed.empty() ? "" : failed[0].errorText) << describeRequests();
  EXPECT_EQ(rangesAsked("/three.bin").size(), 1u);
  EXPECT_TRUE(readFile(host(output)) == three_);
}

TEST_F(ResumeRunTest, AStateIsNeverTakenUpWhenTheServerNamesNoValidator) {
  std::string output = documentsDevicePath("unproven.mp4");
  leaveAFailedRun("/three.bin", output);
  fdn::LogCapture log(false);
  resume("/three.bin?validators=none", output);  // the same address, the same bytes
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  auto asked = rangesAsked("/three.bin");
  EXPECT_EQ(std::set<long long>(asked.begin(), asked.end()), allRanges(static_cast<long long>(three_.size())));
  EXPECT_TRUE(readFile(host(output)) == three_);
  EXPECT_TRUE(log.contains("names no validator"));
  EXPECT_FALSE(fs::exists(host(qd::resumeStatePath(output))));
}

TEST_F(ResumeRunTest, AFailedRunFromAServerWithoutValidatorsKeepsNothing) {
  std::string output = documentsDevicePath("unprovable.mp4");
  faultAfterRanges("/three.bin", 1, errorsOnRanges(), [this] {
    return client_->reportsOf("progress").size() >= 1;  // the piece is written: nothing is kept of it
  });
  start(url("/three.bin?validators=none"), output);
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("failed").size(), 1u);
  std::size_t whole = 0;
  for (const auto& r : server_->requests()) whole += r.method == "GET" && r.status == 206 && r.body_bytes > 1;
  EXPECT_GE(whole, 1u) << "no range came whole: nothing could have been kept";
  EXPECT_FALSE(fs::exists(host(output)));
  EXPECT_FALSE(fs::exists(host(qd::resumeStatePath(output))));
}

// Where the failed run left its files, as host paths.
struct LeftFiles {
  fs::path partial;
  fs::path state;
  fs::path www;
};

// What to download again, and the bytes it must give.
struct Again {
  std::string path = "/three.bin";
  std::string content;  // "" for the file the failed run fetched
};

// Replaces the served file by another of the same length: only its
// validators tell the two apart.
std::string replaceServedFile(const fs::path& www, const std::string& name) {
  fs::path served = www / name;
  auto before = fs::last_write_time(served);
  std::string other = patternBytes(static_cast<std::size_t>(fs::file_size(served)), 99);
  writeFile(www / "replacement.tmp", other);
  fs::rename(www / "replacement.tmp", served);
  fs::last_write_time(served, before + std::chrono::hours(1));
  return other;
}

struct StartOverCase {
  const char* name;
  std::function<Again(const LeftFiles&)> change;  // of what the failed run left, or of the server
  const char* logged;                             // what the line that tells why says; "" for no line
  bool resumes = true;
};

void PrintTo(const StartOverCase& c, std::ostream* os) { *os << c.name; }

class ResumeStartOverTest : public ResumeRunTest, public ::testing::WithParamInterface<StartOverCase> {};

TEST_P(ResumeStartOverTest, FetchesEveryRangeAgainAndLogsWhy) {
  const StartOverCase& c = GetParam();
  std::string output = documentsDevicePath("again.mp4");
  leaveAFailedRun("/three.bin", output);
  writeFile(dir_ / "www" / "other.bin", three_);
  Again again = c.change({host(output), host(qd::resumeStatePath(output)), dir_ / "www"});
  std::string expected = again.content.empty() ? three_ : again.content;

  fdn::LogCapture log(false);
  resume(again.path, output, c.resumes);
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  auto asked = rangesAsked(again.path);
  EXPECT_EQ(std::set<long long>(asked.begin(), asked.end()), allRanges(static_cast<long long>(three_.size())));
  EXPECT_TRUE(readFile(host(output)) == expected);
  EXPECT_FALSE(fs::exists(host(qd::resumeStatePath(output))));
  EXPECT_FALSE(log.contains("resuming"));
  if (*c.logged) {
    EXPECT_TRUE(log.contains("ignored and removed")) << "no line says the state was not used";
    EXPECT_TRUE(log.contains(c.logged)) << "no line says " << c.logged;
  }
  auto progress = client_->reportsOf("progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_LT(progress.front().progress, 0.5) << "progress started at bytes that were dropped";
}

INSTANTIATE_TEST_SUITE_P(
    Doubts, ResumeStartOverTest,
    ::testing::Values(
        StartOverCase{"DamagedState",
                      [](const LeftFiles& left) {
                        fs::resize_file(left.state, fs::file_size(left.state) / 2);
                        return Again{};
                      },
                      "damaged"},
        StartOverCase{"StateOfAnotherAddress", [](const LeftFiles&) { return Again{"/other.bin", ""}; },
                      "the address was"},
        StartOverCase{"FileReplacedOnTheServer",
                      [](const LeftFiles& left) {
                        return Again{"/three.bin", replaceServedFile(left.www, "three.bin")};
                      },
                      "was '"},
        StartOverCase{"PartialFileShortened",
                      [](const LeftFiles& left) {
                        fs::resize_file(left.partial, qd::kRangeSize);
                        return Again{};
                      },
                      "the partial file has"},
        StartOverCase{"PartialFileGone",
                      [](const LeftFiles& left) {
                        fs::remove(left.partial);
                        return Again{};
                      },
                      "is gone"},
        StartOverCase{"NotAskedToResume", [](const LeftFiles&) { return Again{}; }, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

enum class CancelAt { Probe, Transfer };

struct CancelCase {
  const char* name;
  CancelAt at;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class ResumeCancelTest : public ResumeRunTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ResumeCancelTest, RemovesThePiecesAndTheState) {
  std::string output = documentsDevicePath("cancelled.mp4");
  leaveAFailedRun("/three.bin", output);
  if (GetParam().at == CancelAt::Transfer) {
    media_server::Fault stall = media_server::stall_after(0, std::chrono::seconds(20));
    stall.scope = media_server::FaultScope::Get;
    server_->set_fault("/three.bin", stall);
  }
  auto unit = resume("/three.bin", output);
  if (GetParam().at == CancelAt::Transfer) {
    ASSERT_TRUE(runUntil([&] { return server_->request_count("/three.bin", "GET") >= 1; }));
  }
  unit->cancel();
  drainMainQueue();
  EXPECT_FALSE(fs::exists(host(output)));
  EXPECT_FALSE(fs::exists(host(qd::resumeStatePath(output))));
  EXPECT_TRUE(client_->reportsOf("finished").empty());
}

INSTANTIATE_TEST_SUITE_P(Moments, ResumeCancelTest,
                         ::testing::Values(CancelCase{"WhileProbing", CancelAt::Probe},
                                           CancelCase{"WhileTransferring", CancelAt::Transfer}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
