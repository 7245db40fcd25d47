/*
 * Keeps a small file of fixed-size slots saying how many bytes of a range are in the partial file,
 * and reads it back for a resume. A writer creates the file, takes a slot for a range, overwrites
 * it as bytes land, then retires it with a state sequence; saving a later state frees it. The lock
 * guards the slot tables and the path, while marking uses only the descriptor. The reader checks
 * the file's owner, size and header first, then drops slots that do not fit the plan.
 */
#include "LandedMarks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "foundation/core/DevicePath.h"

namespace qd {
namespace {

// {magic, total, range size, 0}, then the slots.
constexpr std::array<char, 8> kMagic = {'Q', 'D', 'L', 'A', 'N', 'D', '1', '\n'};
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kSlotSize = 16;
// Far more slots than a download has ranges in flight: a larger file is not ours.
constexpr std::size_t kLargestFile = kHeaderSize + 4096 * kSlotSize;

struct Header {
  std::array<char, 8> magic = kMagic;
  std::int64_t total = 0;
  std::int64_t rangeSize = 0;
  std::int64_t reserved = 0;
};
// The structs are copied to and from the file byte for byte, so their sizes are part of its
// format.
static_assert(sizeof(Header) == kHeaderSize);

struct Slot {
  std::int64_t indexPlusOne = 0;  // 0: never used
  std::int64_t bytes = 0;
};
static_assert(sizeof(Slot) == kSlotSize);

// Writes at an explicit offset, so concurrent marks share no file position. A short write goes on
// from where it stopped; a return of zero counts as failure, which keeps the loop from spinning.
bool writeAllAt(int fd, const void* data, std::size_t size, off_t at) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return true;
}

// The caller sizes `into` first; a file that ends before filling it is a failure.
bool readAll(int fd, std::string& into) {
  std::size_t got = 0;
  while (got < into.size()) {
    ssize_t n = ::read(fd, into.data() + got, into.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string landedMarksPath(const std::string& partialPath) { return partialPath + ".landed"; }

std::vector<PartialRange> readLandedMarks(const std::string& partialHostPath, long long total, long long rangeSize) {
  if (total <= 0 || rangeSize <= 0) return {};
  // O_NONBLOCK keeps a FIFO at this path from blocking the open; the check below then rejects it
  // as not regular.
  int fd = ::open(landedMarksPath(partialHostPath).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st {};
  bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  auto size = static_cast<std::size_t>(st.st_size);
  std::string bytes;
  if (ours && size >= kHeaderSize && size <= kLargestFile && (size - kHeaderSize) % kSlotSize == 0) {
    bytes.resize(size);
    if (!readAll(fd, bytes)) bytes.clear();
  }
  ::close(fd);
  if (bytes.empty()) return {};
  Header header;
  std::memcpy(&header, bytes.data(), kHeaderSize);
  if (header.magic != kMagic || header.total != total || header.rangeSize != rangeSize) return {};

  // Rounds up so a short last range counts: 10 bytes in ranges of 4 give 3, and the last is min(4,
  // 10 - 8) = 2 long.
  const long long count = (total + rangeSize - 1) / rangeSize;
  std::map<std::size_t, long long> furthest;
  for (std::size_t at = kHeaderSize; at < bytes.size(); at += kSlotSize) {
    Slot slot;
    std::memcpy(&slot, bytes.data() + at, kSlotSize);
    // A slot passed over because a later one was marked first reads as zeros and is left out here.
    if (slot.indexPlusOne < 1 || slot.indexPlusOne > count) continue;
    const long long index = slot.indexPlusOne - 1;
    const long long length = std::min(rangeSize, total - index * rangeSize);
    if (slot.bytes <= 0 || slot.bytes > length) continue;
    // Two slots can name one range, such as an old mark not yet overwritten and a retry's; the
    // larger one counts.
    long long& most = furthest[static_cast<std::size_t>(index)];
    most = std::max(most, static_cast<long long>(slot.bytes));
  }
  std::vector<PartialRange> marks;
  for (const auto& [index, held] : furthest) marks.push_back({index, held});
  return marks;
}

std::shared_ptr<LandedMarks> LandedMarks::create(const std::string& partialDevicePath, long long total,
                                                 long long rangeSize, std::string& error) {
  const std::string host = landedMarksPath(fdn::toHost(partialDevicePath));
  // What an earlier run left goes first; a file that is not ours stays, and
  // then none is made here.
  if (::unlink(host.c_str()) != 0 && errno != ENOENT) {
    error = "cannot replace " + landedMarksPath(partialDevicePath) + ": " + std::strerror(errno);
    return nullptr;
  }
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create " + landedMarksPath(partialDevicePath) + ": " + std::strerror(errno);
    return nullptr;
  }
  Header header;
  header.total = total;
  header.rangeSize = rangeSize;
  if (!writeAllAt(fd, &header, sizeof header, 0)) {
    error = "cannot write " + landedMarksPath(partialDevicePath) + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(host.c_str());
    return nullptr;
  }
  return std::shared_ptr<LandedMarks>(new LandedMarks(fd, host));
}

void LandedMarks::remove() {
  std::lock_guard hold(lock_);
  // The path is cleared afterwards so a second call cannot delete a file made there since.
  if (!hostPath_.empty()) ::unlink(hostPath_.c_str());
  hostPath_.clear();
}

LandedMarks::~LandedMarks() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t LandedMarks::take() {
  std::lock_guard hold(lock_);
  auto free = std::find(used_.begin(), used_.end(), false);
  std::size_t slot = static_cast<std::size_t>(free - used_.begin());
  if (free == used_.end()) {
    used_.push_back(true);
  } else {
    *free = true;
  }
  return slot;
}

void LandedMarks::mark(std::size_t slot, std::size_t index, long long bytes) const {
  Slot mark{static_cast<std::int64_t>(index) + 1, bytes};
  // One write of the whole slot: a kill leaves it before or after, whole.
  (void)writeAllAt(fd_, &mark, sizeof mark, static_cast<off_t>(kHeaderSize + slot * kSlotSize));
}

void LandedMarks::retire(std::size_t slot, std::uint64_t sequence) {
  std::lock_guard hold(lock_);
  retiring_.emplace_back(slot, sequence);
}

void LandedMarks::statesSaved(std::uint64_t sequence) {
  std::lock_guard hold(lock_);
  std::erase_if(retiring_, [&](const auto& retired) {
    // A state numbered at or below the retired sequence does not free the slot: retired with 5, it
    // stays taken through save 5 and is freed by save 6.
    if (retired.second >= sequence) return false;
    if (retired.first < used_.size()) used_[retired.first] = false;
    return true;
  });
}

}  // namespace qd
