// fetchling-merge --video FILE --audio FILE [--duration SECONDS] -o OUT
//
// Merges the video track of FILE and the audio track of the other into the
// MPEG-4 file OUT through the tweak's merger, exactly as the player integration
// starts it (the range from 0 to the truncated duration plus one second; without
// --duration, the video's own length). Shows a progress line on a terminal.
// Exit 0 with OUT in place, or one line saying what failed and exit 1; OUT is
// never replaced, and nothing is left behind on failure or Ctrl-C.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "MergeRun.h"
#include "Options.h"
#include "ProgressLine.h"
#include "Staging.h"
#include "foundation/NSLog.h"
#include "foundation/Process.h"

namespace {

std::atomic<bool> interrupted{false};

void onInterrupt(int) { interrupted = true; }

// A first Ctrl-C cancels the merge; a second one ends the program at once.
void catchInterrupts() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int fail(const std::string& what) {
  std::fprintf(stderr, "fetchling-merge: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = merge_tool::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) return fail(options.error().message + " (" + merge_tool::kUsage + ")");
  auto staging = merge_tool::Staging::create(*options);
  if (!staging) return fail(staging.error().message);
  const merge_tool::Staging& stage = **staging;
  fdn::startProcess({.deviceRoot = stage.root(), .bundleId = "", .appName = "", .processName = "fetchling-merge"});
  catchInterrupts();

  merge_tool::ProgressLine progress(isatty(STDERR_FILENO) == 1);
  fdn::Status merged = [&] {
    fdn::LogCapture quiet(false);  // the exporter's log lines stay in the device's log
    return merge_tool::runMerge({stage.videoPath(), stage.audioPath(), stage.outputName(), options->durationSeconds},
                                interrupted, [&](float p) { progress.show(p); });
  }();
  progress.finish();
  if (!merged) return fail(stage.withUserPaths(merged.error().message));
  if (auto delivered = stage.deliver(); !delivered) return fail(delivered.error().message);
  return 0;
}
