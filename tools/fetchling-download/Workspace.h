// What one run of fetchling-download writes besides its output, and nothing
// else: a private device in the temporary folder ($TMPDIR, else /tmp) that
// holds the platform's own files (its log, its transfer files), and the file
// being downloaded, under a temporary name beside the output:
//
//   <output folder>/.<name>.part-XXXXXX    renamed to <name> when complete
//   <output folder>/.<name>.part-XXXXXX.lock   held while the run lives
//   $TMPDIR/fetchling-download-XXXXXX/     the device; "out" in it links to the
//                                          output folder, so the downloader
//                                          reaches the part file by device path,
//                                          and "lock" in it is held while the run lives
//
// Both go when the Workspace goes, whatever the end (the part file only while
// it is still a file of ours, never a folder); a killed run can leave them,
// and the next run clears them (Leftovers.h), but never a partial file under
// the output's name. A part file that has a download state beside it
// ("<part>.resume") can be continued: a failed or stopped download keeps both
// (keepForResume), and a workspace made to resume takes the newest such part
// of the output whose state names the same address and that no live run holds.
//
// Thread-safety: one thread, but for keepForResume() and discard(), which a
// signal thread may call.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OutputPath.h"
#include "WorkLock.h"

namespace fetchling_download {

class Workspace {
 public:
  // nullptr with `error` set when either place cannot be made. `address` is
  // the download's address as a download state names it (qd::stateAddress).
  // What a resume left alone is named in `notes`, one line each.
  static std::unique_ptr<Workspace> create(const OutputPath& output, const std::string& address, bool resume,
                                           std::string& error, std::vector<std::string>& notes);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const std::string& deviceRoot() const { return root_; }
  // The part file as the downloader names it, and where it is on the host.
  std::string partDevicePath() const { return "/out/" + partName_; }
  std::string partHostPath() const { return join(partName_); }
  // Whether the part file is one an earlier run left, taken up to continue.
  bool continuesEarlierRun() const { return continues_; }
  // How many parts of the output that earlier runs left for -c stay as they
  // are (the one continued left out).
  std::size_t otherKeptParts() const { return otherKept_; }

  // Renames the finished part file over the output; "" on success, else why not.
  std::string deliver();
  // `text` with the part file, its state and the device's paths named as the
  // user named the output and its folder.
  std::string userText(std::string text) const;
  // Removes both places now (the part file with any file being written
  // atomically beside it); what the destructor does, safe to call twice.
  void discard() const;
  // Spares the part file and its state from discard() when the state is
  // there; false (and nothing spared) when it is not.
  bool keepForResume();

 private:
  Workspace(OutputPath output, std::string root);
  std::string join(const std::string& name) const { return (output_.folder == "/" ? "" : output_.folder) + "/" + name; }
  // Takes the newest kept part of the output for `address`; false when there is none.
  bool takeKeptPart(const std::string& address, std::vector<std::string>& notes);
  // A new part file and its lock; "" or why there is none.
  std::string reservePart();

  OutputPath output_;
  std::string root_;
  std::unique_ptr<work_lock::WorkLock> deviceLock_;
  std::unique_ptr<work_lock::WorkLock> partLock_;
  std::string partName_;
  bool continues_ = false;
  std::size_t otherKept_ = 0;
  std::atomic<bool> keepPart_ = false;
  mutable std::mutex discarding_;
};

}  // namespace fetchling_download
