/*
 * Maps a regular file read-only and records any failure as text; the mapping outlives the closed
 * descriptor and ends with the object.
 */
#include "MappedPiece.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qd {

MappedPiece::MappedPiece(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = "cannot open " + hostPath + ": " + std::strerror(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = "cannot read " + hostPath;
  } else if (st.st_size > 0) {
    // An empty file never gets here, since mmap refuses a zero length: it stays ok, with null
    // bytes and size 0.
    size_ = static_cast<std::size_t>(st.st_size);
    void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
      error_ = "cannot map " + hostPath + ": " + std::strerror(errno);
      size_ = 0;
    } else {
      data_ = mapped;
    }
  }
  ::close(fd);
}

MappedPiece::~MappedPiece() {
  if (data_) ::munmap(data_, size_);
}

}  // namespace qd
