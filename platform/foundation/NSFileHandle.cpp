/*
 * Reads and writes a regular file through positioned system calls, with the current offset kept in
 * offset_ and not in the kernel. The try* members do the work under lock_ and return an error or
 * nil. The classic calls pass that result to keep, which logs and stores it, while the error forms
 * hand it to the caller's pointer and leave lastError_ alone. As lock_ is not recursive, helpers
 * that run under it must not lock again, and keep must run after it is released.
 */
#include "foundation/NSFileHandle.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "foundation/NSData.h"
#include "foundation/NSString.h"
#include "foundation/core/DevicePath.h"

RT_DEFINE_CLASS(NSFileHandle) {
  b.method<&NSFileHandle::writeData>("writeData:");
  b.method<&NSFileHandle::seekToFileOffset>("seekToFileOffset:");
  b.method<&NSFileHandle::seekToEndOfFile>("seekToEndOfFile");
  b.method<&NSFileHandle::truncateFileAtOffset>("truncateFileAtOffset:");
  b.method<&NSFileHandle::synchronizeFile>("synchronizeFile");
  b.method<&NSFileHandle::closeFile>("closeFile");
  b.method<&NSFileHandle::readDataToEndOfFile>("readDataToEndOfFile");
  b.method<&NSFileHandle::readDataOfLength>("readDataOfLength:");
  b.method<&NSFileHandle::offsetInFile>("offsetInFile");
  b.method<&NSFileHandle::writeDataError>("writeData:error:");
  b.method<&NSFileHandle::seekToOffsetError>("seekToOffset:error:");
  b.method<&NSFileHandle::truncateAtOffsetError>("truncateAtOffset:error:");
  b.method<&NSFileHandle::synchronizeAndReturnError>("synchronizeAndReturnError:");
  b.method<&NSFileHandle::closeAndReturnError>("closeAndReturnError:");
}

using fdn::FileAccess;
using fdn::fileError;

namespace {

// Offsets arrive unsigned but the system calls take a signed off_t; anything above this would turn
// negative in the cast.
constexpr unsigned long long kMaxOffset = static_cast<unsigned long long>(std::numeric_limits<off_t>::max());

// Without O_CREAT or O_TRUNC in the flags, a missing file gives nil and an existing one keeps its
// contents. O_CLOEXEC keeps the descriptor out of programs the process starts.
Ref<NSFileHandle> openHandle(NSString* path, int flags) {
  if (!path || path->str().empty()) return nullptr;
  int fd = ::open(fdn::toHost(path->str()).c_str(), flags | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Checked on the open descriptor, not the path, so the answer is about the very file that was
  // opened. Folders and devices end here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return make<NSFileHandle>(fd, fdn::normalizeDevicePath(path->str()));
}

Ref<NSError> offsetTooLarge(unsigned long long offset, const std::string& path) {
  return fileError(FileAccess::Write, EINVAL, "offset " + std::to_string(offset) + " is out of range for " + path);
}

}  // namespace

NSFileHandle::NSFileHandle(int fd, std::string devicePath) : fd_(fd), path_(std::move(devicePath)) {}

// tryClose sets fd_ to -1, so a handle that was closed explicitly is not closed a second time
// here.
NSFileHandle::~NSFileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

Ref<NSFileHandle> NSFileHandle::fileHandleForWritingAtPath(NSString* path) { return openHandle(path, O_WRONLY); }
Ref<NSFileHandle> NSFileHandle::fileHandleForReadingAtPath(NSString* path) { return openHandle(path, O_RDONLY); }
Ref<NSFileHandle> NSFileHandle::fileHandleForUpdatingAtPath(NSString* path) { return openHandle(path, O_RDWR); }

Ref<NSError> NSFileHandle::closedError(const char* what) const {
  return fileError(FileAccess::Write, EBADF, std::string("cannot ") + what + " " + path_ + ": the handle is closed");
}

// Writes at offset_ until count bytes are out, moving offset_ with every piece. If 100 bytes start
// at offset 10 and the disk fills after 60, the error says 60 written and offset_ stays at 70,
// right after the last byte that landed.
Ref<NSError> NSFileHandle::tryWrite(const void* bytes, std::size_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ < 0) return closedError("write to");
  const char* p = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, p + done, count - done, static_cast<off_t>(offset_));
    // A signal came before anything was written; the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so a stale value must not be read; the lack of progress is
      // reported as a full disk.
      int failure = n < 0 ? errno : ENOSPC;
      return fileError(FileAccess::Write, failure,
                       "cannot write " + std::to_string(count) + " bytes to " + path_ + " (" +
                           std::to_string(done) + " written, ending at offset " + std::to_string(offset_) + ")");
    }
    done += static_cast<std::size_t>(n);
    offset_ += static_cast<unsigned long long>(n);
  }
  return nullptr;
}

Ref<NSError> NSFileHandle::tryWriteAt(unsigned long long offset, const void* bytes, std::size_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ < 0) return closedError("write to");
  // The order matters: once offset is known to be in range, kMaxOffset - offset cannot wrap, and
  // then offset + done stays in range for the whole loop.
  if (offset > kMaxOffset || count > kMaxOffset - offset) return offsetTooLarge(offset, path_);
  const char* p = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, p + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int failure = n < 0 ? errno : ENOSPC;
      return fileError(FileAccess::Write, failure,
                       "cannot write " + std::to_string(count) + " bytes at offset " + std::to_string(offset) +
                           " of " + path_ + " (" + std::to_string(done) + " written)");
    }
    done += static_cast<std::size_t>(n);
  }
  return nullptr;
}

// Copies in two stages: copy_file_range as long as the kernel accepts it, then pread and pwrite
// for whatever remains. The variables from, to and done carry the progress across, so a switch
// midway repeats and skips nothing.
Ref<NSError> NSFileHandle::tryWriteFileAt(unsigned long long offset, NSFileHandle* source, std::size_t count) {
  // The same handle on both sides would mean locking one mutex twice below.
  if (!source || source == this) return fileError(FileAccess::Read, EBADF, "no other file to copy into " + path_);
  // scoped_lock takes both mutexes without deadlock, even when another thread copies between the
  // same two handles in the opposite direction.
  std::scoped_lock hold(lock_, source->lock_);
  if (fd_ < 0) return closedError("write to");
  if (source->fd_ < 0) return source->closedError("read from");
  if (offset > kMaxOffset || count > kMaxOffset - offset) return offsetTooLarge(offset, path_);
  loff_t from = 0, to = static_cast<loff_t>(offset);
  std::size_t done = 0;
  auto failed = [&](FileAccess access, int error) {
    return fileError(access, error, "cannot copy " + std::to_string(count) + " bytes of " + source->path_ + " to offset " +
                                        std::to_string(offset) + " of " + path_ + " (" + std::to_string(done) +
                                        " copied)");
  };
  while (done < count) {
    // The kernel advances from and to through the pointers, which also leaves the descriptors' own
    // positions alone; only done is counted by hand.
    ssize_t n = ::copy_file_range(source->fd_, &from, fd_, &to, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    // These codes mean this pair of files cannot be copied this way, not that the copy failed, so
    // the loop below takes over.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) break;
    if (n < 0) return failed(FileAccess::Write, errno);
    // Zero means the source ended before count bytes were copied.
    if (n == 0) return failed(FileAccess::Read, ENODATA);
    done += static_cast<std::size_t>(n);
  }
  // Where the kernel cannot copy between these files: through a small buffer.
  std::vector<char> buffer(done < count ? std::min<std::size_t>(count - done, 1 << 20) : 0);
  // The buffer holds at most 1 MiB (1 << 20), or less when less remains. When the kernel copied
  // everything it is empty and this loop does not run.
  while (done < count) {
    ssize_t got = ::pread(source->fd_, buffer.data(), std::min(buffer.size(), count - done), from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return failed(FileAccess::Read, got < 0 ? errno : ENODATA);
    // pwrite may take only part of the piece, so put tracks how much of it is out. The outer
    // counters move only once the whole piece is written, so an error message counts complete
    // pieces.
    for (ssize_t put = 0; put < got;) {
      ssize_t n = ::pwrite(fd_, buffer.data() + put, static_cast<std::size_t>(got - put), to + put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failed(FileAccess::Write, n < 0 ? errno : ENOSPC);
      put += n;
    }
    from += got;
    to += got;
    done += static_cast<std::size_t>(got);
  }
  return nullptr;
}

Ref<NSError> NSFileHandle::tryWriteData(NSData* data) {
  // No data counts as nothing to write, which succeeds even on a closed handle.
  if (!data) return nullptr;
  return tryWrite(data->bytes(), data->length());
}

Ref<NSError> NSFileHandle::trySeek(unsigned long long offset) {
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ < 0) return closedError("seek in");
  if (offset > kMaxOffset) return offsetTooLarge(offset, path_);
  // Only the number changes; no system call is made. An offset past the end is accepted, and a
  // later write there leaves a gap that reads as zeros.
  offset_ = offset;
  return nullptr;
}

Ref<NSError> NSFileHandle::tryTruncate(unsigned long long offset) {
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ < 0) return closedError("truncate");
  if (offset > kMaxOffset) return offsetTooLarge(offset, path_);
  // Works both ways: it cuts the file or extends it with zeros. The offset follows only if this
  // succeeds.
  if (::ftruncate(fd_, static_cast<off_t>(offset)) != 0)
    return fileError(FileAccess::Write, errno, "cannot set the length of " + path_ + " to " + std::to_string(offset));
  offset_ = offset;
  return nullptr;
}

Ref<NSError> NSFileHandle::trySynchronize() {
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ < 0) return closedError("synchronize");
  if (::fsync(fd_) != 0) return fileError(FileAccess::Write, errno, "cannot flush " + path_ + " to disk");
  return nullptr;
}

Ref<NSError> NSFileHandle::trySynchronizeData() {
  // On a descriptor of its own, without the handle's lock: a flush can take
  // as long as the disk needs, and the handle's other calls (a close, a
  // write) need not wait for it.
  int fd = duplicateDescriptor();
  if (fd < 0) return closedError("synchronize");
  int rc = ::fdatasync(fd);
  // Saved before close, which may overwrite errno.
  int error = errno;
  ::close(fd);
  if (rc != 0) return fileError(FileAccess::Write, error, "cannot flush " + path_ + " to disk");
  return nullptr;
}

// The lock keeps a concurrent tryClose from releasing fd_ between the check and the duplication.
// Afterwards the copy stays valid even if the handle is closed.
int NSFileHandle::duplicateDescriptor() const {
  std::lock_guard<std::mutex> hold(lock_);
  return fd_ < 0 ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

Ref<NSError> NSFileHandle::tryClose() {
  std::lock_guard<std::mutex> hold(lock_);
  if (fd_ < 0) return nullptr;  // closing twice is harmless
  int result = ::close(fd_);
  // Cleared whatever close returned: Linux releases the descriptor even on an error, and its
  // number may soon belong to another file, which a second close would hit.
  fd_ = -1;
  // EINTR counts as closed, for the same reason.
  if (result != 0 && errno != EINTR) return fileError(FileAccess::Write, errno, "closing " + path_ + " failed");
  return nullptr;
}

// The caller must hold lock_. Appends to out until it has limit bytes or the file ends; a limit of
// 100000 takes a read of 65536 and then one of 34464, if each is filled.
Ref<NSError> NSFileHandle::readLocked(std::size_t limit, std::string& out) {
  if (fd_ < 0) return closedError("read from");
  char buffer[65536];
  while (out.size() < limit) {
    std::size_t want = std::min(sizeof buffer, limit - out.size());
    ssize_t n = ::pread(fd_, buffer, want, static_cast<off_t>(offset_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fileError(FileAccess::Read, errno, "cannot read from " + path_);
    // End of file is no error: the caller gets fewer bytes than it asked for, possibly none.
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    offset_ += static_cast<unsigned long long>(n);
  }
  return nullptr;
}

// Takes lock_ itself, so it must not be called with the lock held. A nil error is stored too,
// which is how a successful classic call clears the previous failure.
void NSFileHandle::keep(Ref<NSError> error) {
  if (error) std::fprintf(stderr, "NSFileHandle: %s\n", error->text().c_str());
  std::lock_guard<std::mutex> hold(lock_);
  lastError_ = std::move(error);
}

void NSFileHandle::writeData(NSData* data) { keep(tryWriteData(data)); }
void NSFileHandle::seekToFileOffset(unsigned long long offset) { keep(trySeek(offset)); }
void NSFileHandle::truncateFileAtOffset(unsigned long long offset) { keep(tryTruncate(offset)); }
void NSFileHandle::synchronizeFile() { keep(trySynchronize()); }
void NSFileHandle::closeFile() { keep(tryClose()); }

unsigned long long NSFileHandle::seekToEndOfFile() {
  Ref<NSError> error;
  unsigned long long end = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    struct stat st {};
    if (fd_ < 0)
      error = closedError("seek in");
    else if (::fstat(fd_, &st) != 0)
      error = fileError(FileAccess::Read, errno, "cannot find the end of " + path_);
    else
      offset_ = static_cast<unsigned long long>(st.st_size);
    // Copied while still locked, so another thread's seek cannot change the result. On failure
    // this is the old offset, unmoved.
    end = offset_;
  }
  keep(std::move(error));
  return end;
}

Ref<NSData> NSFileHandle::readDataOfLength(unsigned long length) {
  std::string bytes;
  Ref<NSError> error;
  {
    std::lock_guard<std::mutex> hold(lock_);
    error = readLocked(length, bytes);
  }
  // Passed as a copy, not moved, because the next line still tests error.
  keep(error);
  return make<NSData>(error ? std::string() : std::move(bytes));
}

Ref<NSData> NSFileHandle::readDataToEndOfFile() {
  // A limit no file reaches, so the read stops at end of file.
  return readDataOfLength(std::numeric_limits<unsigned long>::max());
}

unsigned long long NSFileHandle::offsetInFile() const {
  std::lock_guard<std::mutex> hold(lock_);
  return offset_;
}

Ref<NSError> NSFileHandle::lastError() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lastError_;
}

// In this and the forms below, no error gives true; otherwise fail receives the error together
// with the caller's pointer, and its result is returned.
bool NSFileHandle::writeDataError(NSData* data, Ref<NSError>* error) {
  auto e = tryWriteData(data);
  return !e || fdn::fail(error, std::move(e));
}
bool NSFileHandle::seekToOffsetError(unsigned long long offset, Ref<NSError>* error) {
  auto e = trySeek(offset);
  return !e || fdn::fail(error, std::move(e));
}
bool NSFileHandle::truncateAtOffsetError(unsigned long long offset, Ref<NSError>* error) {
  auto e = tryTruncate(offset);
  return !e || fdn::fail(error, std::move(e));
}
bool NSFileHandle::synchronizeAndReturnError(Ref<NSError>* error) {
  auto e = trySynchronize();
  return !e || fdn::fail(error, std::move(e));
}
bool NSFileHandle::closeAndReturnError(Ref<NSError>* error) {
  auto e = tryClose();
  return !e || fdn::fail(error, std::move(e));
}
