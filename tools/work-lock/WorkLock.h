// A lock file that a run holds (flock) for as long as it lives, so that any
// later run can tell the files it names are in use: a process that ends, by
// any means (SIGKILL included), lets the lock go with it.
//
//   auto mine = WorkLock::take(folder + "/lock", error);      // made or reused, held
//   if (auto gone = WorkLock::tryTakeLeft(path)) { ...remove what it names...; gone->removeFile(); }
//
// The lock file holds the owner's process id once held; an empty one is
// being made (or its owner could write nothing) and is never taken as left.
// The file is opened without following a link and must be a regular file of
// the user's; a lock file that was removed while it was being taken (by a run
// clearing it away) is taken again at its path, so holding a WorkLock always
// means holding the file that is there now.
//
// Thread-safety: one thread per object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

namespace work_lock {

class WorkLock {
 public:
  // Opens or makes the lock file and holds it; nullptr with `error` set when
  // it is not ours or another live run holds it.
  static std::unique_ptr<WorkLock> take(const std::string& path, std::string& error);
  // Makes the lock file, which must not exist yet (O_EXCL), and holds it;
  // nullptr with errno set otherwise.
  static std::unique_ptr<WorkLock> make(const std::string& path);
  // The lock of a run that is gone: an existing lock file of ours that no
  // live process holds, now held; nullptr when it is missing, not ours, or held.
  static std::unique_ptr<WorkLock> tryTakeLeft(const std::string& path);
  // As tryTakeLeft, but a lock whose owner is ending (EndingProcess.h) is
  // waited for, at most `wait`: a run killed a moment ago is a gone run.
  static std::unique_ptr<WorkLock> tryTakeLeftOnceEnded(const std::string& path, std::chrono::milliseconds wait,
                                                        const std::string& procRoot = "/proc");
  // The process id the lock file names; 0 when it names none.
  static pid_t ownerOf(const std::string& path);

  ~WorkLock();
  WorkLock(const WorkLock&) = delete;
  WorkLock& operator=(const WorkLock&) = delete;

  const std::string& path() const { return path_; }
  // Removes the file while still holding it, so no one takes a lock that is
  // about to go; the lock itself goes with the object.
  void removeFile();

 private:
  WorkLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  // The owner's process id, in the file: an empty file is one being made,
  // between its creation and its lock, never a gone run's.
  void writeOwner();
  static std::unique_ptr<WorkLock> hold(const std::string& path, int openFlags, bool wait, std::string& error);

  std::string path_;
  int fd_;
};

}  // namespace work_lock
