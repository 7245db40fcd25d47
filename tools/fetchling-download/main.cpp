// fetchling-download: the tweak's ranged downloader (QDFileMultiDownloadUnit)
// as a command-line program; see Arguments.h for its options.
//
// The file is written under a temporary name beside the output and renamed
// into place once complete (Workspace.h); the platform's own files go to a
// private device in $TMPDIR. What runs that are gone left is cleared first
// (Leftovers.h). On a terminal it shows one progress line (percent, bytes,
// speed, time left); otherwise a line a second; nothing with --quiet. Exit 0
// with the file in place; 1 with one line naming the cause; 2 for a usage
// error; 128+N when signal N (SIGINT, SIGTERM, SIGHUP, SIGQUIT) stopped it.
// A download stopped by a signal, or failed on the network, keeps its part
// file and its state for -c, which fetches only what is missing; -c on an
// output that is already there and as long as the server's file leaves it be.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "Arguments.h"
#include "DownloadWatcher.h"
#include "DownloaderManager/DownloadSettings.h"
#include "DownloaderManager/QDFileMultiDownloadUnit.h"
#include "DownloaderManager/ResumeState.h"
#include "OutputPath.h"
#include "ServerLength.h"
#include "VerboseLog.h"
#include "Workspace.h"
#include "foundation/Dispatch.h"
#include "foundation/LogRedaction.h"
#include "foundation/NSLog.h"
#include "foundation/Process.h"
#include "foundation/RunLoop.h"
#include "net/NSURLSessionConfiguration.h"

using namespace fetchling_download;

namespace {

// The signal that stopped the run; 0 while none has.
std::atomic<int> stoppedBy{0};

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

// The first stop signal wakes the main thread, which stops the download
// keeping what it holds; a second one ends the program at once, keeping the
// part file when its state is there (the state never names a range the file
// lacks) and removing the rest.
void watchStopSignals(Workspace* workspace) {
  std::thread([workspace] {
    sigset_t stop = stopSignals();
    int received = 0;
    sigwait(&stop, &received);
    stoppedBy = received;
    dispatch_async(dispatch_get_main_queue(), [] {});
    sigwait(&stop, &received);
    workspace->keepForResume();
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

// A line about what the run found or decided; failures are told with -q as well.
void note(const Arguments& args, const std::string& what) {
  if (!args.quiet) std::fprintf(stderr, "fetchling-download: %s\n", fdn::withoutSecrets(what).c_str());
}

long long sizeOfFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

// -c that finds no earlier download to continue: an output as long as the
// server's file is complete already. 0 to go on with the download, else the
// exit status.
int checkCompleteOutput(const Arguments& args, const OutputPath& output, const Workspace& workspace) {
  if (workspace.otherKeptParts() > 0) {
    note(args, "the download kept for " + output.path() + " is of another address; it stays, and this one starts over");
    return 0;
  }
  const long long size = sizeOfFile(output.path());
  if (size < 0) return 0;
  ServerLength server = askServerLength(args.url, [] { return stoppedBy != 0; });
  if (stoppedBy) {
    std::fprintf(stderr, "fetchling-download: stopped by signal %d; nothing was changed\n", stoppedBy.load());
    std::fflush(nullptr);
    return 128 + stoppedBy;
  }
  if (!server.error.empty()) return failure(workspace.userText(server.error));
  if (server.total == size) {
    note(args, output.path() + " is already complete (" + std::to_string(size) + " bytes, as on the server)");
    return -1;
  }
  note(args, output.path() + " has " + std::to_string(size) + " bytes and the server's file " +
                 std::to_string(server.total) + "; downloading it again");
  return 0;
}

// The end of a run that a signal stopped.
[[noreturn]] void endStopped(QDFileMultiDownloadUnit& unit, Workspace& workspace, DownloadWatcher& watcher,
                             VerboseLog& log) {
  unit.stopKeepingPart();
  const bool kept = workspace.keepForResume();
  workspace.discard();
  log.drain();
  watcher.endTerminalLine();
  const int signal = stoppedBy;
  if (kept) {
    std::fprintf(stderr, "fetchling-download: stopped by signal %d; the same command with -c continues it\n", signal);
  } else {
    std::fprintf(stderr, "fetchling-download: stopped by signal %d; nothing was kept\n", signal);
  }
  std::fflush(nullptr);
  // At once: transfers still in flight would hold the exit up, and the
  // downloader's threads may write nothing more.
  _exit(128 + signal);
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
  if (std::string why = makeOutputFolder(output); !why.empty()) return failure(why);
  prepareSignals();
  std::string error;
  std::vector<std::string> notes;
  std::unique_ptr<Workspace> workspace =
      Workspace::create(output, qd::stateAddress(args.url), args.resume, error, notes);
  if (!workspace) return failure(error);
  for (const std::string& line : notes) note(args, line);
  watchStopSignals(workspace.get());

  fdn::startProcess({.deviceRoot = workspace->deviceRoot(), .bundleId = "", .appName = "", .processName = "fetchling-download"});
  // The private device goes at the end, so a log file in it would be read by no one.
  fdn::setLogFileKept(false);
  fdn::setLogEcho(false);
  VerboseLog log(args.verbose, [&workspace](std::string line) { return workspace->userText(std::move(line)); });
  if (!args.caFile.empty()) NSURLSessionConfiguration::setDefaultTrustedCAFile(std::filesystem::absolute(args.caFile, ec));
  if (args.connections > 0) {
    qd::DownloadSettings settings = qd::downloadSettings();
    settings.connectionsPerHost = args.connections;
    qd::setDownloadSettings(settings);
  }

  if (!args.resume && workspace->otherKeptParts() > 0)
    note(args, "an earlier download of " + output.path() + " was stopped; it is kept, and the same command with -c continues it");
  if (args.resume && !workspace->continuesEarlierRun()) {
    int checked = checkCompleteOutput(args, output, *workspace);
    log.drain();
    if (checked != 0) return checked < 0 ? 0 : checked;
  }

  auto watcher = make<DownloadWatcher>(displayFor(args), workspace->partHostPath());
  auto url = NSURL::URLWithString(args.url);
  auto unit = QDFileMultiDownloadUnit::initWithURL(url.get());
  unit->setDelegate(watcher);
  unit->setOutputPath(ns(workspace->partDevicePath()));
  unit->setResumes(workspace->continuesEarlierRun());
  unit->startMultiDownload();
  bool toldStartOver = false;
  while (!watcher->ended() && !stoppedBy) {
    NSRunLoop::main()->runOnce(0.25);
    QDFileMultiDownloadUnit::TransferCount count = unit->transferCount();
    log.drain();
    if (!toldStartOver && !count.startedOver.empty()) {
      toldStartOver = true;
      watcher->endTerminalLine();
      note(args, "the earlier download of " + output.path() + " cannot be continued (" +
                     workspace->userText(count.startedOver) + "); starting over");
    }
    watcher->tick(count);
  }
  // A stop that came as the last byte was written has nothing left to stop.
  if (stoppedBy && !watcher->finished()) endStopped(*unit, *workspace, *watcher, log);
  log.drain();
  if (!watcher->finished()) {
    std::string text = workspace->userText(watcher->failure());
    if (!workspace->keepForResume()) return failure(text);
    return failure(text + "; the pieces are kept: run it again with -c to continue");
  }
  if (std::string undelivered = workspace->deliver(); !undelivered.empty()) return failure(undelivered);
  if (!args.quiet) std::fprintf(stderr, "saved %s\n", output.path().c_str());
  return 0;
}
