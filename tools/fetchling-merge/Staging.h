// The temporary device one merge runs on. It sits next to the output file, so the
// merged file moves into place with a rename; the two inputs are linked into its
// tmp folder, where the merger reads them by device path, and the merger writes
// into its Documents folder as it would on a device. Everything goes with the
// Staging object. The work folder holds a lock for the run's life
// (WorkLock.h): a run clears the work folders beside OUT whose lock no one
// holds, what merges that were killed left, and never a live merge's.
//
//   auto staging = Staging::create(options);
//   fdn::startProcess({.deviceRoot = (*staging)->root()});
//   ...merge (*staging)->videoPath() and audioPath() into Documents/outputName()...
//   (*staging)->deliver();
//
// Thread-safety: one thread.
#pragma once

#include <memory>
#include <string>

#include "Options.h"
#include "WorkLock.h"
#include "foundation/core/Result.h"

namespace merge_tool {

class Staging {
 public:
  /// Fails when OUT is a folder, exists already (without -y) or no folder can be
  /// made next to it.
  static fdn::Result<std::unique_ptr<Staging>> create(const Options& options);
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  /// The host folder holding the device.
  const std::string& root() const { return root_; }
  /// Device paths of the inputs.
  const std::string& videoPath() const { return videoDevice_; }
  const std::string& audioPath() const { return audioDevice_; }
  /// The merged file's name in Documents.
  const std::string& outputName() const { return outputName_; }

  /// Moves the merged file to OUT; without -y never replaces a file that appeared
  /// there, with -y replaces a file or a link, never a folder.
  fdn::Status deliver() const;
  /// `text` naming the files as the user did, not by their device paths.
  std::string withUserPaths(std::string text) const;

 private:
  Staging(std::string root, const Options& options);
  fdn::Status linkInputs() const;
  std::string host(const std::string& devicePath) const { return root_ + devicePath; }
  std::string mergedDevicePath() const;

  std::string root_;
  std::unique_ptr<work_lock::WorkLock> lock_;
  Options options_;
  std::string videoDevice_, audioDevice_, outputName_;
};

}  // namespace merge_tool
