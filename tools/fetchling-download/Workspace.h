// What one run of fetchling-download writes besides its output, and nothing
// else: a private device in the temporary folder ($TMPDIR, else /tmp) that
// holds the platform's own files (its log, its transfer files), and the file
// being downloaded, under a temporary name beside the output:
//
//   <output folder>/.<name>.part-XXXXXX    renamed to <name> when complete
//   <output folder>/.<name>.part-XXXXXX.pieces/   the range bodies under way,
//                                          on the output's volume (the downloader's)
//   $TMPDIR/fetchling-download-XXXXXX/     the device; "out" in it links to the
//                                          output folder, so the downloader
//                                          reaches the part file by device path
//
// Both go when the Workspace goes, whatever the end (the part file only while
// it is still a file of ours, never a folder); a killed run can leave them,
// but never a partial file under the output's name. A part file that has a
// download state beside it ("<part>.resume") can be continued: a failed
// download keeps both (keepForResume), and a workspace made to resume takes
// the newest such part file of the output whose state names the same address
// as its own (two runs continuing one output at once would share it: that is
// not supported). Parts and states that are not regular files of the user's
// (a link planted in a shared folder) are never taken, followed or removed.
//
// Thread-safety: one thread, but for discard(), which a signal thread may call.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OutputPath.h"

namespace fetchling_download {

class Workspace {
 public:
  // nullptr with `error` set when either place cannot be made.
  // `resumeAddress`: the download's address as a state keeps it
  // (qd::stateAddress), to take up a part of it; "" for a new part. What was
  // left alone is named in `notes`, one line each.
  static std::unique_ptr<Workspace> create(const OutputPath& output, const std::string& resumeAddress,
                                           std::string& error, std::vector<std::string>& notes);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const std::string& deviceRoot() const { return root_; }
  // The part file as the downloader names it, and where it is on the host.
  std::string partDevicePath() const { return "/out/" + partName_; }
  std::string partHostPath() const { return output_.folder + "/" + partName_; }

  // Renames the finished part file over the output; "" on success, else why not.
  std::string deliver();
  // `text` with the part file named as the user named the output.
  std::string userText(std::string text) const;
  // Removes both places now (the part file with any file being written
  // atomically beside it); what the destructor does, safe to call twice.
  void discard() const;
  // Spares the part file and its state from discard() when the state is
  // there; false (and nothing spared) when it is not.
  bool keepForResume();

 private:
  Workspace(OutputPath output, std::string root, std::string partName);

  OutputPath output_;
  std::string root_;
  std::string partName_;
  bool keepPart_ = false;
  mutable std::mutex discarding_;
};

}  // namespace fetchling_download
