// A simulated device, a fault server with files of a few ranges, short waits,
// and a client that writes down what a download unit reports.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DownloaderManager/QDFileMultiDownloadUnit.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "media_server/MediaServer.h"

namespace downloader_test {

using test_files::patternBytes;
using test_files::readFile;
using test_files::writeFile;

// What a unit (or center) told its client, in order.
struct Report {
  std::string kind;  // "progress", "finished", "failed", "notice" (its text in errorText)
  double progress = 0;
  std::string path;
  long errorCode = 0;
  std::string errorDomain;
  std::string errorText;
  bool onMain = false;
};

// Answers both report protocols: the unit's and the center's.
class ReportClient : public NSObject {
  RT_DECLARE_CLASS(ReportClient, NSObject)

 public:
  std::vector<Report> reports() const;
  std::vector<Report> reportsOf(const std::string& kind) const;
  bool ended() const { return !reportsOf("finished").empty() || !reportsOf("failed").empty(); }

 private:
  void progress(double p);
  void finished(NSString* path);
  void failed(NSError* error);
  void notice(NSString* text);
  void add(Report r);

  mutable std::mutex lock_;
  std::vector<Report> reports_;
};

class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string url(const std::string& path) const { return server_->url(path); }
  // A host path in the device's Documents folder, and its device path.
  std::string documentsDevicePath(const std::string& name) const;
  std::filesystem::path host(const std::string& devicePath) const;
  // Starts a unit for url into outputPath (a device path; "" leaves it unset).
  Ref<QDFileMultiDownloadUnit> start(id url, const std::string& outputPath);
  Ref<QDFileMultiDownloadUnit> start(const std::string& address, const std::string& outputPath);
  // Runs the main loop until the client has a finish or failure report.
  bool runUntilEnded(double seconds = 30.0);
  bool runUntil(const std::function<bool()>& pred, double seconds = 30.0);
  // Runs everything already posted to the main queue.
  void drainMainQueue();
  // The downloader's own stall limit holds unless a case whose reply stalls
  // on purpose shortens it here: with a short limit, a pause of a busy
  // machine is taken for a stall and the request asked again, which changes
  // what a case that counts requests or bytes sees.
  static void stallSoon();

  test_files::TempFolder dir_{"downloader"};  // first: gone after all that may use it
  std::string three_;  // three ranges: two whole, one of 1000 bytes
  std::string small_;
  Ref<ReportClient> client_;
  std::unique_ptr<media_server::MediaServer> server_;
  std::vector<Ref<QDFileMultiDownloadUnit>> units_;
};

}  // namespace downloader_test
