// The folder beside a download's file where the bodies that do not go
// straight into the file arrive (a whole-file reply for a server without
// ranges, a reply whose head did not prove its piece), so that the one
// volume's free space covers every byte, nothing lands in the app's tmp
// folder, and a whole-file body takes the file's place with a rename:
//
//   <folder>/.<name>.pieces/download-XXXXXX.tmp     (<name>.pieces when <name> is hidden)
//
// It is made private to the user (0700) and never followed: a link or a
// folder of someone else's at its place is left alone, and the bodies then
// go to the app's tmp folder as any download task's do.
//
// Two downloads of one file can share the folder: the next run starts at once
// when the last one has told its end, while that one's transfers are still
// winding down. So each holds a shared lock on the folder while it uses it,
// and only a download that finds no other lock on it clears its bodies or
// removes it: the last to leave clears it.
//
// Thread-safety: values; remove() may be called from any thread, more than once.
#pragma once

#include <memory>
#include <string>

namespace qd {

class PiecesFolder {
 public:
  PiecesFolder() = default;
  // Makes the folder for the file at `fileDevicePath`, or takes up the one an
  // earlier run left (emptied, unless another download still uses it).
  // Without one, devicePath() is "" and `note` says why.
  static PiecesFolder beside(const std::string& fileDevicePath, std::string& note);

  // "" when there is none.
  const std::string& devicePath() const { return devicePath_; }
  // Gives up this download's use of the folder and, when no other download
  // uses it, removes the bodies in it and the folder itself. By the host path
  // found when it was made: the last transfers of a session end late, when a
  // tool may be tearing its device down.
  void remove() const;

 private:
  struct Claim;  // the folder open and locked shared while this download uses it
  std::shared_ptr<Claim> claim_;
  std::string devicePath_;
  std::string hostPath_;
};

// The pieces folder's device path for a file's device path.
std::string piecesFolderPath(const std::string& fileDevicePath);

}  // namespace qd
