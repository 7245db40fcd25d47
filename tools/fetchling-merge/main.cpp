// fetchling-merge: the tweak's merger as a command-line program; see Options.h.
//
// Merges the video track of FILE and the audio track of the other into the
// MPEG-4 file OUT through the tweak's merger, exactly as the player integration
// starts it (the range from 0 to the truncated duration plus one second; without
// --duration, the video's own length). Shows a progress line on a terminal.
// Exit 0 with OUT in place; 1 with one line saying what failed; 2 for a usage
// error; 128+N after signal N. OUT is replaced only with -y, and the work folder
// goes on every end (Ctrl-C, SIGHUP, a closed pipe, the file-size limit).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "MergeRun.h"
#include "Options.h"
#include "ProgressLine.h"
#include "Staging.h"
#include "foundation/LogRedaction.h"
#include "foundation/NSLog.h"
#include "foundation/Process.h"

namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> stopSignal{0};

void onInterrupt(int signal) {
  stopSignal = signal;
  interrupted = true;
}

// A first stop signal cancels the merge; a second one ends the program at
// once. A closed pipe or the file-size limit turn into failed writes, which
// end the merge through its usual clean-up.
void catchSignals() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

// Every line of the tool passes through withoutSecrets, as the log's lines do.
int fail(const std::string& what) {
  std::fprintf(stderr, "fetchling-merge: %s\n", fdn::withoutSecrets(what).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = merge_tool::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "fetchling-merge: %s\n%s\n", fdn::withoutSecrets(options.error().message).c_str(),
                 merge_tool::kUsage);
    return 2;
  }
  if (options->help) {
    std::printf("%s\n\n%s", merge_tool::kUsage, merge_tool::kHelp);
    return 0;
  }
  if (options->version) {
    std::printf("fetchling-merge %s\n", TOOLS_VERSION);
    return 0;
  }
  catchSignals();
  auto staging = merge_tool::Staging::create(*options);
  if (!staging) return fail(staging.error().message);
  if (!merge_tool::hasMpeg4Extension(options->output))
    std::fprintf(stderr, "fetchling-merge: warning: %s has no MPEG-4 extension (.mp4, .m4v, .m4a, .mov); "
                 "it is an MPEG-4 file all the same\n", options->output.c_str());
  const merge_tool::Staging& stage = **staging;
  fdn::startProcess({.deviceRoot = stage.root(), .bundleId = "", .appName = "", .processName = "fetchling-merge"});
  // The work folder goes at the end, so a log file in it would be read by no one.
  fdn::setLogFileKept(false);
  fdn::setLogEcho(options->verbose);

  merge_tool::ProgressLine progress(isatty(STDERR_FILENO) == 1);
  fdn::Status merged = merge_tool::runMerge(
      {stage.videoPath(), stage.audioPath(), stage.outputName(), options->durationSeconds}, interrupted,
      [&](float p) { progress.show(p); });
  progress.finish();
  if (interrupted) {
    std::fprintf(stderr, "fetchling-merge: stopped by signal %d; nothing was written\n", stopSignal.load());
    return 128 + stopSignal.load();
  }
  if (!merged) return fail(stage.withUserPaths(merged.error().message));
  if (auto delivered = stage.deliver(); !delivered) return fail(delivered.error().message);
  return 0;
}
