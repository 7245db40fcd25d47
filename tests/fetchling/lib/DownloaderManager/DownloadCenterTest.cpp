// The download center on its own: what stays alive after each kind of end,
// and starts it cannot serve.
#include <gtest/gtest.h>

#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderManager/QDFileMultiDownloadCenter.h"
#include "DownloaderFixture.h"

namespace downloader_test {
namespace {

// Drives the download center directly, handing it a length instead of letting a unit find one. The
// parameterized test brings a download to one of three ends, then checks that the session has
// dropped its delegate, the file handle is closed and the center is freed once the test lets go of
// it. The two tests after it cover a length of -1, refused before any request, and a range that
// completes after the others.
enum class End { Finish, Failure, Cancel };

struct ResourceCase {
  const char* name;
  End end;
};

void PrintTo(const ResourceCase& c, std::ostream* os) { *os << c.name; }

class CenterResourceTest : public DownloaderTest, public ::testing::WithParamInterface<ResourceCase> {};

TEST_P(CenterResourceTest, ClosesTheFileAndLetsTheSessionAndItselfGo) {
  const ResourceCase& c = GetParam();
  if (c.end == End::Failure) {
    server_->set_fault("/three.bin", media_server::fault_of(media_server::FaultKind::MissingContentRange));
  }
  if (c.end == End::Cancel) {
    // Replies stop after 100 bytes for 20 seconds, so the transfers are still open when the cancel
    // comes.
    server_->set_fault("/three.bin", media_server::stall_after(100, std::chrono::seconds(20)));
  }
  std::string output = documentsDevicePath("center.mp4");
  auto center = make<QDFileMultiDownloadCenter>();
  center->setDelegate(client_);
  center->multiDownloadWithFileLength(static_cast<long long>(three_.size()), NSURL::URLWithString(url("/three.bin")),
                                      ns(output));
  if (c.end == End::Cancel) {
    // With three GETs counted, one per planned range, the cancel hits a download whose ranges are
    // all under way.
    ASSERT_TRUE(runUntil([&] { return server_->request_count("/three.bin", "GET") == 3; }));
    center->cancel();
  } else {
    ASSERT_TRUE(runUntilEnded());
  }
  // Taken while the center is still held. Keeping the session makes the later check stricter: a
  // session that owned the center would keep it alive.
  auto session = center->session();
  auto handle = center->fileHandle();
  ASSERT_TRUE(handle);
  EXPECT_TRUE(runUntil([&] { return !session->delegate(); })) << "the session still holds the center";
  // A true result means the write was refused, which is how a closed handle shows.
  EXPECT_TRUE(handle->tryWrite("x", 1)) << "the file handle is still open";
  EXPECT_EQ(std::filesystem::exists(host(output)), c.end == End::Finish);

  Weak<QDFileMultiDownloadCenter> watched(center);
  center = nullptr;
  EXPECT_TRUE(runUntil([&] { return !watched.lock(); })) << "the center outlived its download";
  drainMainQueue();
  // A cancel expects 0 in both counts: it is reported neither as a finish nor as a failure.
  EXPECT_EQ(client_->reportsOf("finished").size(), c.end == End::Finish ? 1u : 0u);
  EXPECT_EQ(client_->reportsOf("failed").size(), c.end == End::Failure ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Ends, CenterResourceTest,
                         ::testing::Values(ResourceCase{"Finish", End::Finish}, ResourceCase{"Failure", End::Failure},
                                           ResourceCase{"Cancel", End::Cancel}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloaderTest, CenterRefusesAnUnknownLengthWithoutMakingAFile) {
  std::string output = documentsDevicePath("unknown.mp4");
  auto center = make<QDFileMultiDownloadCenter>();
  center->setDelegate(client_);
  center->multiDownloadWithFileLength(-1, NSURL::URLWithString(url("/three.bin")), ns(output));
  ASSERT_TRUE(runUntilEnded());
  auto failed = client_->reportsOf("failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].errorCode, qd::kDownloadErrorNoLength);
  EXPECT_FALSE(std::filesystem::exists(host(output)));
  EXPECT_EQ(server_->requests().size(), 0u);
}

TEST_F(DownloaderTest, CenterWritesTheFileWhenOneRangeArrivesLast) {
  // The first range request to reach the server waits, so the others are written before it.
  media_server::Fault slowFirst = media_server::delay_by(std::chrono::milliseconds(200));
  slowFirst.times = 1;
  slowFirst.scope = media_server::FaultScope::Get;
  server_->set_fault("/three.bin", slowFirst);
  std::string output = documentsDevicePath("order.mp4");
  auto center = make<QDFileMultiDownloadCenter>();
  center->setDelegate(client_);
  center->multiDownloadWithFileLength(static_cast<long long>(three_.size()), NSURL::URLWithString(url("/three.bin")),
                                      ns(output));
  ASSERT_TRUE(runUntilEnded());
  EXPECT_EQ(client_->reportsOf("finished").size(), 1u);
  auto progress = client_->reportsOf("progress");
  ASSERT_EQ(progress.size(), 3u);
  // Three ranges give three reports, and the total may reach 1.0 only with the last of them, so
  // the second must stay below it.
  EXPECT_LT(progress[1].progress, 1.0);
  EXPECT_EQ(progress[2].progress, 1.0);
  EXPECT_TRUE(readFile(host(output)) == three_);
}

}  // namespace
}  // namespace downloader_test
