/*
 * Opens one album file by name and reads it by position. The name is checked first, then the file
 * is opened relative to the folder's descriptor and its type is checked on the open descriptor.
 * The resulting object owns that descriptor until it is destroyed.
 */
#include "sim/AlbumFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host::sim {

bool plainAlbumName(const std::string& name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

fdn::Result<std::shared_ptr<AlbumFile>> AlbumFile::open(const std::string& folder, const std::string& name) {
  if (!plainAlbumName(name)) return fdn::makeError("not a name of the album: " + name);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return fdn::makeError("the album holds no " + name);
  // Opened inside the album's folder, without following a link at the last
  // part; a fifo or device would block or never end, so only regular files.
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Kept before the close below, which may overwrite errno; the message for a link depends on it.
  const int openError = errno;
  ::close(dir);
  if (fd < 0)
    return fdn::makeError(openError == ELOOP ? name + " is a link, not a video of the album"
                                             : "the album holds no " + name);
  // Asking the descriptor rather than the path means the file checked is the very one read later,
  // even if the name is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fdn::makeError(name + " is not a video file of the album");
  }
  // The size is taken once here, so size() does not follow a file that grows or shrinks later.
  return std::shared_ptr<AlbumFile>(new AlbumFile(fd, static_cast<uint64_t>(st.st_size)));
}

AlbumFile::~AlbumFile() { ::close(fd_); }

ssize_t AlbumFile::readAt(uint64_t offset, char* into, size_t length) const {
  // A signal can interrupt the read before any byte arrives; only that case is retried. A short
  // count is returned as it is, so callers continue from offset plus count.
  for (;;) {
    const ssize_t n = ::pread(fd_, into, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace host::sim
