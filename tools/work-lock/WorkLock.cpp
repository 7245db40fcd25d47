#include "WorkLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "EndingProcess.h"
#include "OwnFiles.h"

namespace work_lock {

std::unique_ptr<WorkLock> WorkLock::hold(const std::string& path, int openFlags, bool wait, std::string& error) {
  // A remover holds the lock while it unlinks the file; whoever opened the
  // old file then holds a lock nobody else can see, so it tries again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path.c_str(), openFlags | O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !isOurFile(opened)) {
      ::close(fd);
      error = path + " is not a lock file of ours; it is left as it is";
      return nullptr;
    }
    if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      ::close(fd);
      error = why == EWOULDBLOCK ? path + " is held by a run that is still going" : path + ": " + std::strerror(why);
      errno = why;
      return nullptr;
    }
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino) {
      std::unique_ptr<WorkLock> held(new WorkLock(path, fd));
      if (openFlags & O_CREAT) {
        held->writeOwner();
      } else if (::fstat(fd, &now) != 0 || now.st_size == 0) {
        // A run is between making the file and holding it: not a gone run's.
        error = path + " is being made";
        return nullptr;
      }
      return held;
    }
    ::close(fd);
    if (openFlags & O_EXCL) {
      error = path + " went while it was being made";
      return nullptr;
    }
  }
  error = path + " keeps being replaced";
  return nullptr;
}

std::unique_ptr<WorkLock> WorkLock::take(const std::string& path, std::string& error) {
  return hold(path, O_CREAT, false, error);
}

std::unique_ptr<WorkLock> WorkLock::make(const std::string& path) {
  std::string ignored;
  // Waits: a file just made can be held only by a run clearing leftovers,
  // for the moment it takes to see that the file is empty, being made.
  return hold(path, O_CREAT | O_EXCL, true, ignored);
}

std::unique_ptr<WorkLock> WorkLock::tryTakeLeft(const std::string& path) {
  std::string ignored;
  return hold(path, 0, false, ignored);
}

std::unique_ptr<WorkLock> WorkLock::tryTakeLeftOnceEnded(const std::string& path, std::chrono::milliseconds wait,
                                                          const std::string& procRoot) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (auto gone = tryTakeLeft(path)) return gone;
    if (std::chrono::steady_clock::now() >= deadline || !isEnding(ownerOf(path), procRoot)) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

pid_t WorkLock::ownerOf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return 0;
  char text[24] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  long pid = 0;
  if (got <= 0 || std::from_chars(text, text + got, pid).ec != std::errc() || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

WorkLock::~WorkLock() { ::close(fd_); }

void WorkLock::writeOwner() {
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size())) return;
  // Left empty (a full disk), the file reads as one being made: the run's
  // files are then never cleared by another, which errs on the safe side.
}

void WorkLock::removeFile() {
  struct stat opened {}, now {};
  if (::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &now) == 0 && now.st_ino == opened.st_ino &&
      now.st_dev == opened.st_dev)
    ::unlink(path_.c_str());
}

}  // namespace work_lock
