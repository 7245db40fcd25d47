// fetchling-download: the tweak's ranged downloader (QDFileMultiDownloadUnit)
// as a command-line program; see Arguments.h for its options.
//
// The file is written under a temporary name beside the output and renamed
// into place once complete (Workspace.h); the platform's own files go to a
// private device in $TMPDIR. On a terminal it shows one progress line
// (percent, bytes, speed, time left); otherwise a line per report; nothing
// with --quiet. Exit 0 with the file in place; 1 with one line naming the
// cause; 2 for a usage error; 128+N when signal N (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) ended it, with nothing of the run left behind. A download that
// failed on the network keeps its part file and its state for -c, which
// fetches only what is missing (Workspace.h).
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
#include "OutputPath.h"
#include "Workspace.h"
#include "foundation/Dispatch.h"
#include "foundation/LogRedaction.h"
#include "foundation/NSLog.h"
#include "foundation/Process.h"
#include "foundation/RunLoop.h"
#include "net/NSURLSessionConfiguration.h"

using namespace fetchling_download;

namespace {

sigset_t stopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop, s);
  return stop;
}

// Before any other thread starts: the stop signals reach only the watching
// thread; a closed pipe or the file-size limit becomes a failed write that
// the downloader reports, so the run still cleans up.
void prepareSignals() {
  sigset_t stop = stopSignals();
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

// The first stop signal cancels the download on the main thread; a second one
// ends the program at once, removing what the run made.
void watchStopSignals(Ref<QDFileMultiDownloadUnit> unit, int* stoppedBy, const Workspace* workspace) {
  std::thread([unit, stoppedBy, workspace] {
    sigset_t stop = stopSignals();
    int received = 0;
    sigwait(&stop, &received);
    dispatch_async(dispatch_get_main_queue(), [unit, stoppedBy, received] {
      *stoppedBy = received;
      unit->cancel();
    });
    sigwait(&stop, &received);
    workspace->discard();
    _exit(128 + received);
  }).detach();
}

DownloadWatcher::Display displayFor(const Arguments& args) {
  if (args.quiet) return DownloadWatcher::Display::None;
  return ::isatty(STDERR_FILENO) ? DownloadWatcher::Display::Terminal : DownloadWatcher::Display::Lines;
}

// Every line of the tool that may hold outside text passes through
// withoutSecrets, as the log's lines do: the address given may carry a
// password or a signed query.
int usageError(const std::string& what) {
  std::fprintf(stderr, "fetchling-download: %s\n%s\n", fdn::withoutSecrets(what).c_str(), kUsage);
  return 2;
}

int failure(const std::string& what) {
  std::fprintf(stderr, "fetchling-download: %s\n", fdn::withoutSecrets(what).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!args.error.empty()) return usageError(args.error);
  if (args.help) {
    std::printf("%s\n\n%s", kUsage, kHelp);
    return 0;
  }
  if (args.version) {
    std::printf("fetchling-download %s\n", TOOLS_VERSION);
    return 0;
  }
  std::error_code ec;
  OutputPath output = resolveOutput(args, std::filesystem::current_path(ec).string());
  if (!output.error.empty()) return failure(output.error);
  prepareSignals();
  std::string error;
  std::unique_ptr<Workspace> workspace = Workspace::create(output, args.resume, error);
  if (!workspace) return failure(error);

  fdn::startProcess({.deviceRoot = workspace->deviceRoot(), .bundleId = "", .appName = "", .processName = "fetchling-download"});
  // The private device goes at the end, so a log file in it would be read by no one.
  fdn::setLogFileKept(false);
  fdn::setLogEcho(args.verbose);
  if (!args.caFile.empty()) NSURLSessionConfiguration::setDefaultTrustedCAFile(std::filesystem::absolute(args.caFile, ec));
  if (args.connections > 0) {
    qd::DownloadSettings settings = qd::downloadSettings();
    settings.connectionsPerHost = args.connections;
    qd::setDownloadSettings(settings);
  }

  auto watcher = make<DownloadWatcher>(displayFor(args), workspace->partHostPath());
  auto unit = QDFileMultiDownloadUnit::initWithURL(NSURL::URLWithString(args.url).get());
  unit->setDelegate(watcher);
  unit->setOutputPath(ns(workspace->partDevicePath()));
  unit->setResumes(args.resume);
  int stoppedBy = 0;
  watchStopSignals(unit, &stoppedBy, workspace.get());
  unit->startMultiDownload();
  while (!watcher->ended() && !stoppedBy) NSRunLoop::main()->runOnce(1.0);

  if (stoppedBy) {
    workspace->discard();
    std::fprintf(stderr, "\nfetchling-download: stopped by signal %d; nothing was saved\n", stoppedBy);
    std::fflush(nullptr);
    // At once: transfers still in flight would hold the exit up, and the
    // downloader's threads may write nothing more.
    _exit(128 + stoppedBy);
  }
  if (!watcher->finished()) {
    std::string text = workspace->userText(watcher->failure());
    if (!workspace->keepForResume()) return failure(text);
    return failure(text + "; the pieces are kept: run it again with -c to continue");
  }
  if (std::string undelivered = workspace->deliver(); !undelivered.empty()) return failure(undelivered);
  if (!args.quiet) std::fprintf(stderr, "saved %s\n", output.path().c_str());
  return 0;
}
