// A cancel that comes after the finish was posted but before it was
// delivered: either the finish is delivered and the file stays, or the file
// goes and no finish follows; never a finished file that nobody hears of.
#include <gtest/gtest.h>

#include "DownloaderFixture.h"

namespace downloader_test {

// Cancels its unit when it hears progress 1.0, which the center posts in the
// same main-queue item as the finish.
class CancelAtTheEndClient : public NSObject {
  RT_DECLARE_CLASS(CancelAtTheEndClient, NSObject)

 public:
  Weak<QDFileMultiDownloadUnit> unit;
  bool cancelled = false;
  int finishes = 0;

 private:
  void progress(double p) {
    auto u = unit.lock();
    if (p == 1.0 && u && !cancelled) {
      cancelled = true;
      u->cancel();
    }
  }
  void finished(NSString*) { ++finishes; }
};

RT_DEFINE_CLASS(CancelAtTheEndClient) {
  b.method<&CancelAtTheEndClient::progress>("downloadTaskProgress:");
  b.method<&CancelAtTheEndClient::finished>("downloadTaskDidFinishWithSavePath:");
}

namespace {

TEST_F(DownloaderTest, ACancelBetweenThePostedFinishAndItsDeliveryLeavesNoUnreportedFile) {
  auto client = make<CancelAtTheEndClient>();
  std::string output = documentsDevicePath("late.mp4");
  auto unit = QDFileMultiDownloadUnit::initWithURL(NSURL::URLWithString(url("/three.bin")).get());
  unit->setDelegate(client);
  unit->setOutputPath(ns(output));
  client->unit = unit;
  unit->startMultiDownload();
  units_.push_back(unit);
  ASSERT_TRUE(runUntil([&] { return client->cancelled; }));
  drainMainQueue();
  EXPECT_EQ(unit->state(), QDFileMultiDownloadUnit::State::Cancelled);
  bool kept = std::filesystem::exists(host(output));
  EXPECT_EQ(kept, client->finishes == 1) << (kept ? "a file is left that no finish reported"
                                                  : "a finish reported a file that is gone");
}

}  // namespace
}  // namespace downloader_test
