// Running one step of a session on the main thread, against the host's
// screens. A step that waits keeps the main run loop running, so downloads,
// timers and posted work go on meanwhile.
//
//   host::sim::StepRunner steps(screens, std::cout);
//   if (auto st = steps.run(line.step); !st) fail(st.error().message);
//   if (steps.quitRequested()) ...
#pragma once

#include <optional>
#include <ostream>

#include "foundation/core/Result.h"
#include "sim/Script.h"
#include "sim/Snapshots.h"

namespace host {
class HostScreens;
}

namespace host::sim {

class StepRunner {
 public:
  // Notes what the photo album holds now, the baseline of the first
  // "wait-until album"; each one that holds moves it to what the album holds then.
  StepRunner(HostScreens& screens, std::ostream& out);

  // Runs the step; the error says why it failed, in one line.
  fdn::Status run(const Step& step);
  bool quitRequested() const { return quit_; }
  // From now on each `screen` step also writes the next picture of the series.
  void takeSnapshotsInto(const std::string& folder) { series_.emplace(folder); }

  // Runs what is due on the main run loop now, without waiting.
  static void settle();

  // Shows a script line as it is about to run, so a transcript reads as a session.
  void echo(const std::string& line);

 private:
  fdn::Status open(const OpenStep& s);
  fdn::Status back();
  fdn::Status longPress(const LongPressStep& s);
  fdn::Status tap(const TapStep& s);
  fdn::Status tapFirst();
  fdn::Status waitUntil(const WaitUntilStep& s);
  fdn::Status screen();
  fdn::Status snapshot(const SnapshotStep& s);
  fdn::Status layout();
  fdn::Status album();
  fdn::Status sleep(const SleepStep& s);
  fdn::Status help();

  HostScreens& screens_;
  std::ostream& out_;
  bool quit_ = false;
  size_t albumSeen_ = 0;  // videos in the album when the last album wait held (or at the start)
  std::optional<SnapshotSeries> series_;
};

}  // namespace host::sim
