// Pictures of the host's screen for a session: the `snapshot FILE.png` step,
// and with --snapshots DIR one picture after each `screen` step, numbered in
// order (DIR/screen-01.png, DIR/screen-02.png, ...).
//
// Main thread only: the pictures read the views.
#pragma once

#include <string>

#include "foundation/core/Result.h"

namespace host::sim {

// Lays the screen out and writes its picture to a PNG file (whole or not at all).
fdn::Status writeSnapshot(const std::string& path);

class SnapshotSeries {
 public:
  // The folder is made when the first picture is written.
  explicit SnapshotSeries(std::string folder) : folder_(std::move(folder)) {}
  // Writes the next picture of the series.
  fdn::Status writeNext();

 private:
  std::string folder_;
  int written_ = 0;
};

}  // namespace host::sim
