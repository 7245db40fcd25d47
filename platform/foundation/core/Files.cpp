/*
 * Wraps POSIX descriptor calls so that each failure becomes an error text with the path and the
 * errno reason. Reading checks the type of the opened descriptor, not of the path, and then
 * collects chunks until end of file. Writing goes through a temporary name in a fixed order:
 * create, set mode, write, optionally flush, close, rename. A failure at any step after creation
 * passes through one cleanup path.
 */
#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fdn {
namespace {

std::string failure(std::string_view what, const std::string& path, int err) {
  return std::string(what) + " '" + path + "': " + std::strerror(err);
}

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }
  int get() const { return fd_; }
  /// Closes now; returns 0 or the errno of a failed close.
  int close() {
    if (fd_ < 0) return 0;
    int rc = ::close(fd_);
    // Cleared even when the close failed, so the destructor cannot close a number that the system
    // may have handed out again.
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// write() may accept fewer bytes than asked, so the loop drops what was taken and goes on. Returns
// 0 or an errno.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string parentOf(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

Result<std::string> readWholeFile(const std::string& hostPath) {
  // Non-blocking, so that a FIFO or a device opens at once and is refused
  // below rather than waiting for a writer; for a regular file it changes nothing.
  FileDescriptor fd(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return makeError(failure("cannot open", hostPath, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return makeError(failure("cannot stat", hostPath, errno));
  if (!S_ISREG(st.st_mode)) return makeError("cannot read '" + hostPath + "': not a regular file");
  std::string bytes;
  // The size is just a hint for the allocation; the loop reads to end of file, so a file that
  // grows or shrinks meanwhile still works.
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return makeError(failure("cannot read", hostPath, errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

Status writeFileAtomically(const std::string& hostPath, std::string_view bytes, FileSync sync) {
  std::string dir = parentOf(hostPath);
  // Beside the target, because rename() cannot cross file systems.
  std::string temp = hostPath + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return makeError(failure("cannot create a temporary file in", dir, errno));
  // Takes the errno as a value, since the close and unlink here may overwrite it.
  auto fail = [&](std::string_view what, int err) -> Status {
    fd.close();
    ::unlink(temp.c_str());
    return makeError(failure(what, hostPath, err));
  };
  // mkostemp() creates the file with mode 0600, which would otherwise carry over to the target.
  if (::fchmod(fd.get(), 0644) != 0) return fail("cannot set the mode of", errno);
  if (int err = writeAll(fd.get(), bytes)) return fail("cannot write", err);
  if (sync == FileSync::Now && ::fsync(fd.get()) != 0) return fail("cannot flush", errno);
  // Closed before the rename, so that a write error reported only at close leaves the old target
  // in place.
  if (int err = fd.close()) return fail("cannot close", err);
  if (::rename(temp.c_str(), hostPath.c_str()) != 0) return fail("cannot replace", errno);
  return {};
}

Status makeDirectories(const std::string& hostPath) {
  std::error_code ec;
  std::filesystem::create_directories(hostPath, ec);
  if (ec) return makeError("cannot create folder '" + hostPath + "': " + ec.message());
  if (!std::filesystem::is_directory(hostPath, ec))
    return makeError("cannot create folder '" + hostPath + "': a file is in the way");
  return {};
}

}  // namespace fdn
