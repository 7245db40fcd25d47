// fetchling-download URL [-o PATH] [-c|--continue] [--connections N] [--ca FILE] [--quiet] [--verbose]
//
// Downloads URL through the tweak's ranged downloader (QDFileMultiDownloadUnit)
// on the main run loop. On a terminal it shows one progress line (percent,
// bytes, speed, time left); otherwise a line per report; nothing with --quiet.
// Exits 0 with the file in place; on failure prints one line that says what
// failed and exits 1, leaving no partial file unless it can be continued: a
// server that names a validator gets a state file beside the output, and -c
// fetches only what a failed or killed run left missing (without -c the
// download starts over). Interrupted, it cancels the
// download (the partial file goes) and exits 130.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "Arguments.h"
#include "DownloadWatcher.h"
#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderManager/QDFileMultiDownloadUnit.h"
#include "foundation/Dispatch.h"
#include "foundation/NSLog.h"
#include "foundation/Process.h"
#include "foundation/RunLoop.h"
#include "net/NSURLSessionConfiguration.h"

using namespace fetchling_download;

namespace {

// Turns SIGINT and SIGTERM into a cancel on the main thread. The signals are
// blocked before any other thread starts, so only this thread receives them.
void watchInterrupts(Ref<QDFileMultiDownloadUnit> unit, bool* interrupted) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  std::thread([stop, unit, interrupted] {
    int received = 0;
    sigwait(&stop, &received);
    dispatch_async(dispatch_get_main_queue(), [unit, interrupted] {
      *interrupted = true;
      unit->cancel();
    });
  }).detach();
}

void blockInterrupts() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

DownloadWatcher::Display displayFor(const Arguments& args) {
  if (args.quiet) return DownloadWatcher::Display::None;
  return ::isatty(STDERR_FILENO) ? DownloadWatcher::Display::Terminal : DownloadWatcher::Display::Lines;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args = parseArguments(std::vector<std::string>(argv + 1, argv + argc),
                                  std::filesystem::current_path().string());
  if (!args.error.empty()) {
    std::fprintf(stderr, "fetchling-download: %s\n%s\n", args.error.c_str(), kUsage);
    return 2;
  }
  blockInterrupts();
  // Device paths are host paths here, so -o takes any host path.
  fdn::startProcess({.deviceRoot = "/", .bundleId = "", .appName = "", .processName = "fetchling-download"});
  std::unique_ptr<fdn::LogCapture> quietLog;
  if (!args.verbose) quietLog = std::make_unique<fdn::LogCapture>(false);
  if (!args.caFile.empty()) NSURLSessionConfiguration::setDefaultTrustedCAFile(args.caFile);
  if (args.connections > 0) {
    qd::DownloadSettings settings = qd::downloadSettings();
    settings.connectionsPerHost = args.connections;
    qd::setDownloadSettings(settings);
  }

  auto watcher = make<DownloadWatcher>(displayFor(args), args.output);
  auto unit = QDFileMultiDownloadUnit::initWithURL(NSURL::URLWithString(args.url).get());
  unit->setDelegate(watcher);
  unit->setOutputPath(ns(args.output));
  unit->setResumes(args.resume);
  bool interrupted = false;
  watchInterrupts(unit, &interrupted);
  unit->startMultiDownload();
  while (!watcher->ended() && !interrupted) NSRunLoop::main()->runOnce(1.0);

  if (interrupted) {
    std::fprintf(stderr, "\nfetchling-download: interrupted; %s removed\n", args.output.c_str());
    return 130;
  }
  if (!watcher->finished()) {
    std::fprintf(stderr, "fetchling-download: %s\n", watcher->failure().c_str());
    return 1;
  }
  return 0;
}
