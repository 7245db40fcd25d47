#include "PiecesFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/core/DevicePath.h"

namespace qd {

namespace {

// A download clearing the folder holds it for a moment only: the folder is
// asked for again this often before the bodies go to the app's tmp folder.
constexpr int kClaimAttempts = 50;
constexpr auto kClaimPause = std::chrono::milliseconds(10);

bool isBody(const std::string& name) {
  return name.size() > 13 && name.starts_with("download-") && name.ends_with(".tmp");
}

// Removes the download bodies in the folder open at `fd`; nothing else. The
// listing reads from an opening of its own: `fd` may have been listed before.
void removeBodies(int fd) {
  int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) ::close(listing);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (isBody(name)) ::unlinkat(fd, name.c_str(), 0);
  }
  ::closedir(dir);
}

// The folder at `host`, opened without following a link; -1 (errno set) when
// there is none, and -1 with EPERM when it is not a private folder of this user's.
int openPrivate(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// Whether the folder open at `fd` is still the one at `host`: a download that
// left it may have removed it, and another made a new one there since.
bool stillAt(int fd, const std::string& host) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(host.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

enum class Claimed { Yes, Gone, Busy };

// Locks the open folder shared for a download. With no other download's lock
// on it, what it holds was left by runs that are over and goes first.
Claimed claim(int fd, const std::string& host) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    removeBodies(fd);
    // Not atomic: a download leaving may take the folder in between and remove it.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return Claimed::Busy;
  } else if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    return Claimed::Busy;  // a download that left is clearing it
  }
  return stillAt(fd, host) ? Claimed::Yes : Claimed::Gone;
}

}  // namespace

struct PiecesFolder::Claim {
  explicit Claim(int folder) : fd(folder) {}
  ~Claim() {
    if (int folder = fd.exchange(-1); folder >= 0) ::close(folder);
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  std::atomic<int> fd;  // -1 once remove() has taken it
};

std::string piecesFolderPath(const std::string& fileDevicePath) {
  auto slash = fileDevicePath.rfind('/');
  std::string folder = slash == std::string::npos ? "" : fileDevicePath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? fileDevicePath : fileDevicePath.substr(slash + 1);
  return folder + (name.starts_with(".") ? "" : ".") + name + ".pieces";
}

PiecesFolder PiecesFolder::beside(const std::string& fileDevicePath, std::string& note) {
  PiecesFolder made;
  std::string device = piecesFolderPath(fileDevicePath);
  std::string host = fdn::toHost(device);
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
      note = "cannot make " + device + " (" + std::strerror(errno) + "): the pieces go to the app's tmp folder";
      return made;
    }
    int fd = openPrivate(host);
    if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile by a download that left it
    if (fd < 0) {
      note = device + " is not a private folder of this user's and is left alone: the pieces go to the app's tmp folder";
      return made;
    }
    Claimed claimed = claim(fd, host);
    if (claimed == Claimed::Yes) {
      made.claim_ = std::make_shared<Claim>(fd);
      made.devicePath_ = device;
      made.hostPath_ = host;
      return made;
    }
    ::close(fd);
    if (claimed == Claimed::Busy) std::this_thread::sleep_for(kClaimPause);
  }
  note = "another download keeps clearing " + device + ": the pieces go to the app's tmp folder";
  return made;
}

void PiecesFolder::remove() const {
  if (hostPath_.empty()) return;
  // Once this download's lock is given up, what is at the path may be another's:
  // it is cleared only when nobody holds it.
  int fd = claim_ ? claim_->fd.exchange(-1) : -1;
  if (fd < 0) fd = openPrivate(hostPath_);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    removeBodies(fd);
    if (stillAt(fd, hostPath_)) ::rmdir(hostPath_.c_str());
  }
  ::close(fd);
}

}  // namespace qd
