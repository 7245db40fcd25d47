// Faults that would slip past the other cases: secrets in the header logs,
// a disk that fills up mid-download, the session settings the center really
// uses, and default file names in the last days of December.
#include <gtest/gtest.h>

#include <ctime>
#include <map>

#include "DownloaderManager/DefaultNames.h"
#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderManager/HeaderMasking.h"
#include "DownloaderManager/PiecesFolder.h"
#include "DownloaderManager/QDFileMultiDownloadCenter.h"
#include "foundation/core/DevicePath.h"
#include "foundation/NSLog.h"
#include "net/NSURLSessionConfiguration.h"
#include "DownloaderFixture.h"

namespace downloader_test {
namespace {

TEST_F(DownloaderTest, NoCookieOrCredentialReachesTheHeaderLog) {
  media_server::Fault secrets;
  secrets.extra_headers = {{"Set-Cookie", "session=cookie-secret-1"}, {"Authorization", "Bearer token-secret-2"}};
  server_->set_fault("/small.bin", secrets);
  std::string address = url("/small.bin");
  address.insert(address.find("//") + 2, "user:password-secret-3@");
  fdn::LogCapture log(false);
  start(address, documentsDevicePath("masked.mp4"));
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);

  std::size_t replies = 0, requests = 0;
  for (const std::string& text : log.texts()) {
    replies += text.rfind("allHeaderFields:", 0) == 0;
    requests += text.rfind("requestHeader:", 0) == 0;
    for (const char* secret : {"cookie-secret-1", "token-secret-2", "password-secret-3"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
  }
  EXPECT_GE(replies, 1u);
  EXPECT_GE(requests, 1u);
  EXPECT_TRUE(log.contains("Set-Cookie")) << "the field is logged, its value masked";
  EXPECT_TRUE(log.contains(qd::kMaskedValue));
}

// The ranges are out and held when the disk fills: the download fails at
// once, asks nothing again, and leaves no file.
TEST_F(DownloaderTest, ADiskThatFillsUpMidDownloadFailsItAndRemovesTheFile) {
  media_server::Fault held = media_server::fault_of(media_server::FaultKind::Held);
  held.scope = media_server::FaultScope::Get;
  server_->set_fault("/three.bin", held);
  std::string output = documentsDevicePath("full.mp4");
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntil([&] { return server_->held_replies() >= 1; }));
  ASSERT_EQ(std::filesystem::file_size(host(output)), three_.size()) << "sized before any range";
  {
    test_files::FileSizeLimit full(1 << 20);  // no file may grow past 1 MiB from now on
    server_->release_held();
    ASSERT_TRUE(runUntilEnded());
  }
  drainMainQueue();
  auto failed = client_->reportsOf("failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].errorCode, qd::kDownloadErrorFileFailed) << failed[0].errorText;
  EXPECT_TRUE(client_->reportsOf("finished").empty());
  EXPECT_FALSE(std::filesystem::exists(host(output)));
  std::map<std::string, int> asked;
  for (const auto& r : server_->requests()) {
    if (r.method == "GET") {
      EXPECT_EQ(++asked[r.range], 1) << "asked again: " << r.range;
    }
  }
}

TEST_F(DownloaderTest, TheCentersSessionWaitsThreeHundredSecondsForData) {
  qd::setDownloadSettings({});
  auto center = make<QDFileMultiDownloadCenter>();
  auto configuration = center->session()->configuration();
  EXPECT_EQ(configuration->timeoutIntervalForRequest(), 300.0);
  EXPECT_EQ(configuration->lowSpeedLimit(), 1024);
  EXPECT_EQ(configuration->lowSpeedTime(), 30);
  center->cancel();
}

// The last days of December belong to the next week-based year ("YYYY"); a
// file name carries the calendar year.
TEST_F(DownloaderTest, ADefaultNameInLateDecemberCarriesTheCalendarYear) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  auto date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(std::mktime(&local)));
  std::string expected = fdn::device::documentsDir() + "/20241231120000.mp4";
  EXPECT_EQ(textOf(qd::timestampPath(date)), expected);
  EXPECT_EQ(textOf(qd::freeTimestampPath(date)), expected);
  writeFile(host(expected), "taken");
  EXPECT_EQ(textOf(qd::freeTimestampPath(date)), fdn::device::documentsDir() + "/20241231120000-1.mp4");
}

}  // namespace
}  // namespace downloader_test

namespace downloader_test {
namespace {

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  return names;
}

// The bodies of the ranges under way are beside the file (one volume for
// every byte, and a copy within it), never in the app's tmp folder; the
// folder they arrive in goes with the download.
TEST_F(DownloaderTest, RangeBodiesArriveBesideTheFileAndTheirFolderGoesAtTheEnd) {
  media_server::Fault held = media_server::fault_of(media_server::FaultKind::Held);
  held.scope = media_server::FaultScope::Get;
  server_->set_fault("/three.bin", held);
  std::string output = documentsDevicePath("beside.mp4");
  std::filesystem::path pieces = host(qd::piecesFolderPath(output));
  EXPECT_EQ(pieces.filename(), ".beside.mp4.pieces");
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntil([&] { return server_->held_replies() >= 1; }));
  EXPECT_EQ(filesIn(pieces).size(), 1u) << "the first range's body is not beside the file";
  EXPECT_TRUE(filesIn(host(fdn::device::tmpDir())).empty()) << "a body is in the app's tmp folder";
  server_->release_held();
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  EXPECT_TRUE(readFile(host(output)) == three_);
  EXPECT_TRUE(runUntil([&] { return !std::filesystem::exists(pieces); })) << "the pieces folder stayed";
}

// A link planted where the pieces folder goes is never followed or removed:
// the bodies go to the app's tmp folder instead.
TEST_F(DownloaderTest, ALinkAtThePiecesFoldersPlaceIsLeftAlone) {
  std::filesystem::path elsewhere = dir_ / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::string output = documentsDevicePath("linked.mp4");
  std::filesystem::path pieces = host(qd::piecesFolderPath(output));
  std::filesystem::create_directory_symlink(elsewhere, pieces);
  start(url("/three.bin"), output);
  ASSERT_TRUE(runUntilEnded());
  ASSERT_EQ(client_->reportsOf("finished").size(), 1u);
  EXPECT_TRUE(readFile(host(output)) == three_);
  EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(pieces)));
  EXPECT_TRUE(filesIn(elsewhere).empty()) << "a body went through the link";
}

}  // namespace
}  // namespace downloader_test
