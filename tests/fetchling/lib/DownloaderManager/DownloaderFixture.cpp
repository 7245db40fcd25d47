/*
 * Sets up and takes down the surroundings a download test runs in, and gathers the reports its
 * client receives. SetUp builds a device folder, serves two pattern files from a local server and
 * shortens the retry pause; start() then launches a unit wired to the shared client. Reports pass
 * through add() into one locked list, which the run-until helpers poll while the main loop turns.
 * Device root and download settings are process-wide, so TearDown puts them back for the next
 * test.
 */
#include "DownloaderFixture.h"

#include <unistd.h>


#include "DownloaderManager/ByteRanges.h"
#include "DownloaderManager/DownloadSettings.h"
#include "foundation/Dispatch.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"

namespace downloader_test {

// Two sets of selectors lead to the same handlers, so a test reads the same kinds of report
// whichever protocol delivered them.
RT_DEFINE_CLASS(ReportClient) {
  b.method<&ReportClient::progress>("downloadTaskProgress:");
  b.method<&ReportClient::finished>("downloadTaskDidFinishWithSavePath:");
  b.method<&ReportClient::failed>("downloadTaskDidFailWithError:");
  b.method<&ReportClient::progress>("multiDownloadProgress:");
  b.method<&ReportClient::finished>("multiDownloadDidFinished:");
  b.method<&ReportClient::failed>("multiDownloadDidFailWithError:");
  b.method<&ReportClient::notice>("downloadTaskNotice:");
}

void ReportClient::add(Report r) {
  // Taken on the thread that delivered the report, since the handlers call add() directly; handing
  // the report to another thread first would make the flag meaningless.
  r.onMain = isMainThread();
  std::lock_guard hold(lock_);
  reports_.push_back(std::move(r));
}

void ReportClient::progress(double p) {
  Report r;
  r.kind = "progress";
  r.progress = p;
  add(std::move(r));
}

void ReportClient::finished(NSString* path) {
  Report r;
  r.kind = "finished";
  r.path = textOf(path);
  add(std::move(r));
}

void ReportClient::notice(NSString* text) {
  Report r;
  r.kind = "notice";
  r.errorText = textOf(text);
  add(std::move(r));
}

void ReportClient::failed(NSError* error) {
  Report r;
  r.kind = "failed";
  if (error) {
    r.errorCode = error->code();
    r.errorDomain = error->domainText();
    r.errorText = error->text();
  }
  add(std::move(r));
}

std::vector<Report> ReportClient::reports() const {
  std::lock_guard hold(lock_);
  return reports_;
}

std::vector<Report> ReportClient::reportsOf(const std::string& kind) const {
  std::vector<Report> out;
  // reports() locks and returns a copy, so the filtering runs without the lock. Holding lock_ here
  // as well would deadlock, as the mutex is not recursive.
  for (auto& r : reports()) {
    if (r.kind == kind) out.push_back(r);
  }
  return out;
}

void DownloaderTest::SetUp() {
  std::filesystem::create_directories(dir_ / "www");
  ASSERT_TRUE(fdn::device::createLayout((dir_ / "device").string()).ok());
  fdn::setDeviceRoot((dir_ / "device").string());
  three_ = patternBytes(static_cast<std::size_t>(2 * qd::kRangeSize + 1000), 11);
  small_ = patternBytes(5000, 12);
  writeFile(dir_ / "www" / "three.bin", three_);
  writeFile(dir_ / "www" / "small.bin", small_);
  // Files an hour old, as served files are: a Last-Modified of the second the
  // reply goes out could name two versions and is no strong validator.
  for (const char* name : {"three.bin", "small.bin"}) {
    auto file = dir_ / "www" / name;
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
  }
  media_server::ServerOptions options;
  options.root = (dir_ / "www").string();
  auto started = media_server::MediaServer::start(options);
  ASSERT_TRUE(started.server) << started.error;
  server_ = std::move(started.server);
  qd::DownloadSettings settings;
  settings.firstRetryPause = 0.001;
  qd::setDownloadSettings(settings);
  client_ = make<ReportClient>();
}

void DownloaderTest::stallSoon() {
  // Starts from the settings in force, so the short retry pause from SetUp stays.
  qd::DownloadSettings settings = qd::downloadSettings();
  settings.requestTimeout = 0.3;
  qd::setDownloadSettings(settings);
}

void DownloaderTest::TearDown() {
  // Units are cancelled first and the queue drained next, so what they had already posted runs
  // while client, units and server still exist.
  for (auto& unit : units_) unit->cancel();
  drainMainQueue();
  units_.clear();
  server_.reset();
  qd::setDownloadSettings({});
  fdn::setDeviceRoot("/");
}

std::string DownloaderTest::documentsDevicePath(const std::string& name) const {
  return fdn::device::documentsDir() + "/" + name;
}

std::filesystem::path DownloaderTest::host(const std::string& devicePath) const { return fdn::toHost(devicePath); }

Ref<QDFileMultiDownloadUnit> DownloaderTest::start(id address, const std::string& outputPath) {
  auto unit = QDFileMultiDownloadUnit::initWithURL(address);
  // Delegate and path are set before the start, so no report can come ahead of its listener.
  unit->setDelegate(client_);
  if (!outputPath.empty()) unit->setOutputPath(ns(outputPath));
  unit->startMultiDownload();
  units_.push_back(unit);
  return unit;
}

Ref<QDFileMultiDownloadUnit> DownloaderTest::start(const std::string& address, const std::string& outputPath) {
  return start(NSURL::URLWithString(address).get(), outputPath);
}

bool DownloaderTest::runUntil(const std::function<bool()>& pred, double seconds) {
  return NSRunLoop::main()->runUntil(pred, seconds);
}

bool DownloaderTest::runUntilEnded(double seconds) { return runUntil([&] { return client_->ended(); }, seconds); }

void DownloaderTest::drainMainQueue() {
  bool reached = false;
  // The main queue runs in order: once this flag is set, everything posted before it has run. Work
  // posted later may still be waiting.
  dispatch_async(dispatch_get_main_queue(), [&reached] { reached = true; });
  NSRunLoop::main()->runUntil([&] { return reached; }, 10.0);
}

}  // namespace downloader_test
