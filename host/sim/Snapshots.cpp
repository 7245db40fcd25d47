/*
 * Runs a layout pass before taking each picture, so that the picture shows views at their current
 * positions, and numbers the pictures of a series by those already written.
 */
#include "sim/Snapshots.h"

#include <cstdio>

#include "foundation/core/Files.h"
#include "uikit/LayoutPass.h"
#include "uikit/ScreenPicture.h"

namespace host::sim {

fdn::Status writeSnapshot(const std::string& path) {
  // A quoted empty name gets through the step parser and is refused here.
  if (path.empty()) return fdn::makeError("snapshot needs a file name");
  uikit::runLayoutPass();
  auto picture = uikit::pictureOfScreen();
  if (auto st = uikit::writePictureFile(*picture, path); !st)
    return fdn::makeError("snapshot " + path + ": " + st.error().message);
  return {};
}

fdn::Status SnapshotSeries::writeNext() {
  if (written_ == 0)
    if (auto st = fdn::makeDirectories(folder_); !st) return fdn::makeError("--snapshots: " + st.error().message);
  char name[32];
  std::snprintf(name, sizeof name, "/screen-%02d.png", written_ + 1);
  if (auto st = writeSnapshot(folder_ + name); !st) return st;
  // Reached after a success alone, so a failed picture's number is used again.
  ++written_;
  return {};
}

}  // namespace host::sim
