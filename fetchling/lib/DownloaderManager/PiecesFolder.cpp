#include "PiecesFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/core/DevicePath.h"

namespace qd {

namespace {

bool isBody(const std::string& name) {
  return name.size() > 13 && name.starts_with("download-") && name.ends_with(".tmp");
}

// Removes the download bodies in the folder open at `fd`; nothing else.
void removeBodies(int fd) {
  int listing = ::dup(fd);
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

}  // namespace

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
  if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST) {
    note = "cannot make " + device + " (" + std::strerror(errno) + "): the pieces go to the app's tmp folder";
    return made;
  }
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0) {
    if (fd >= 0) ::close(fd);
    note = device + " is not a private folder of this user's and is left alone: the pieces go to the app's tmp folder";
    return made;
  }
  // What a killed run left in it cannot be told apart from nothing.
  removeBodies(fd);
  ::close(fd);
  made.devicePath_ = device;
  made.hostPath_ = host;
  return made;
}

void PiecesFolder::remove() const {
  if (hostPath_.empty()) return;
  int fd = ::open(hostPath_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  removeBodies(fd);
  ::close(fd);
  ::rmdir(hostPath_.c_str());
}

}  // namespace qd
