#include "uikit/detail/AlbumStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/core/DevicePath.h"
#include "foundation/core/Files.h"

namespace uikit::detail {
namespace {

constexpr int kLastNumber = 9999;

// NNNN of "IMG_NNNN.EXT", or 0.
int numberOf(const std::string& name) {
  if (name.size() < 9 || name.compare(0, 4, "IMG_") != 0 || name[8] != '.') return 0;
  int n = 0;
  for (int i = 4; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

std::string albumName(int number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "IMG_%04d.MP4", number);
  return buf;
}

fdn::Error writeError(const std::string& what, int err) {
  return fdn::makeError(what + ": " + std::strerror(err));
}

// Copies the rest of `in` to `out` through a buffer, naming the side that fails.
fdn::Status copyBuffered(int in, int out, const std::string& source, const std::string& tempPath) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n == 0) return {};
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return writeError("cannot read " + source, errno);
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return writeError("cannot write " + tempPath, w < 0 ? errno : ENOSPC);
      done += w;
    }
  }
}

// Copies source into an open descriptor, then flushes it to disk. The kernel
// copies between the files: a save runs on whichever worker is free, and a
// buffer there would stay in that worker's memory. Where the kernel cannot copy,
// or fails without saying which file it could not use, the buffered copy goes
// on from where it stopped and names the side that fails.
fdn::Status copyInto(const std::string& source, int out, const std::string& tempPath) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return writeError("cannot read " + source, errno);
  ssize_t n;
  do {
    n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
  } while (n > 0 || (n < 0 && errno == EINTR));
  fdn::Status result = n == 0 ? fdn::Status{} : copyBuffered(in, out, source, tempPath);
  ::close(in);
  if (result && ::fsync(out) != 0) return writeError("cannot write " + tempPath, errno);
  return result;
}

// Gives the complete copy its album name: the first free number from `first` on.
fdn::Result<int> publish(const std::string& dir, const std::string& tempPath, int first) {
  for (int n = first; n <= kLastNumber; ++n) {
    std::string target = dir + "/" + albumName(n);
    if (::link(tempPath.c_str(), target.c_str()) == 0) return n;
    if (errno != EEXIST) return writeError("cannot add " + target, errno);
  }
  return fdn::makeError("the album folder " + dir + " is full (IMG_9999 is taken)");
}

}  // namespace

int nextAlbumNumber(const std::string& albumHostDir) {
  int highest = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(albumHostDir, ec))
    highest = std::max(highest, numberOf(entry.path().filename().string()));
  return highest + 1;
}

fdn::Result<std::string> addVideoToAlbum(const std::string& sourceHostPath) {
  // Saves of this process go one at a time; link() keeps other processes' files safe.
  static std::mutex albumLock;
  std::lock_guard lock(albumLock);

  const std::string deviceDir = fdn::device::photoAlbumDir();
  const std::string dir = fdn::toHost(deviceDir);
  if (auto made = fdn::makeDirectories(dir); !made) return made.error();
  std::string tempPath = dir + "/.IMG_incoming.XXXXXX";
  int out = ::mkstemp(tempPath.data());
  if (out < 0) return writeError("cannot create a file in " + dir, errno);
  ::fchmod(out, 0644);
  fdn::Status copied = copyInto(sourceHostPath, out, tempPath);
  if (::close(out) != 0 && copied) copied = writeError("cannot write " + tempPath, errno);
  fdn::Result<int> number = copied ? publish(dir, tempPath, nextAlbumNumber(dir))
                                   : fdn::Result<int>(copied.error());
  ::unlink(tempPath.c_str());
  if (!number) return number.error();
  return deviceDir + "/" + albumName(*number);
}

}  // namespace uikit::detail
