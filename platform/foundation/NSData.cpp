/*
 * Loads whole files into an immutable byte string and writes it back, turning device paths into
 * host paths at the last moment. Reading by URL goes through reading by path, which relies on
 * readWhole. Failures come back as nil or false, with no reason given.
 */
#include "foundation/NSData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/core/DevicePath.h"

RT_DEFINE_CLASS(NSData) {
  b.method<&NSData::length>("length");
  b.method<&NSData::bytes>("bytes");
  b.method<&NSData::writeToFile>("writeToFile:atomically:");
}

namespace {

bool readWhole(const std::string& hostPath, std::string& out) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Opening a folder for reading succeeds on POSIX systems, so the type is checked here; it also
  // makes st_size meaningful as the length.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  // read may return less than asked, so it is repeated: for 100 bytes, 60 and then 40 fill the
  // buffer, while 60 and then 0 leave 60.
  while (done < out.size()) {
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;  // the file shrank while we read it
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  ::close(fd);
  return true;
}

}  // namespace

Ref<NSData> NSData::dataWithBytes(const void* p, size_t n) {
  return make<NSData>(std::string(static_cast<const char*>(p), n));
}

Ref<NSData> NSData::dataWithContentsOfURL(NSURL* url) {
  if (!url || !url->isFileURL()) return nullptr;
  return dataWithContentsOfFile(url->path());
}

Ref<NSData> NSData::dataWithContentsOfFile(NSString* devicePath) {
  if (!devicePath) return nullptr;
  std::string bytes;
  if (!readWhole(fdn::toHost(devicePath->str()), bytes)) return nullptr;
  return make<NSData>(std::move(bytes));
}

bool NSData::writeToFile(NSString* devicePath, bool atomically) const {
  if (!devicePath) return false;
  std::string target = fdn::toHost(devicePath->str());
  // The temporary file sits beside the target because rename replaces a file in one step only
  // within one file system.
  std::string path = atomically ? target + ".tmp-" + std::to_string(::getpid()) : target;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes_.size()) {
    ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // close comes first in the test so that it runs even after a failed write; its own error counts
  // as a failure too.
  ok = ::close(fd) == 0 && ok;
  if (ok && atomically) ok = std::rename(path.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(path.c_str());
  return ok;
}
