/*
 * Takes a body piece by piece and puts it in a string or, by positional writes, in a file. For a
 * file, open() must come first, since it obtains fd_; write() then fills gathered_, settle()
 * passes that to put(), and close() flushes what is left. Only put() and the memory path advance
 * written_, so it counts bytes already in place.
 */
#include "BodySink.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace net::detail {

namespace {

// A hostile Content-Length must not make us allocate gigabytes up front.
constexpr std::int64_t kMaxReserve = 64 << 20;

Error file_error(ErrorCode code, const char* what, const std::string& path) {
  return Error{code, std::string(what) + " " + path + ": " + std::strerror(errno), 0};
}

}  // namespace

BodySink::~BodySink() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<Error> BodySink::open(std::int64_t expected, int status) {
  open_ = true;
  // A full body begins at byte 0: keeping a resume offset of 500 would put its first byte at 500.
  if (target_ && target_->continues_only_partial && status != 206) {
    target_->offset = 0;
    target_->truncate = true;
  }
  if (!target_) {
    if (expected > 0) memory_.reserve(static_cast<std::size_t>(std::min(expected, kMaxReserve)));
    return std::nullopt;
  }
  if (target_->fd >= 0) {
    fd_ = ::fcntl(target_->fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return file_error(ErrorCode::CannotOpenFile, "cannot open", target_->path);
    return std::nullopt;
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (target_->truncate ? O_TRUNC : 0);
  fd_ = ::open(target_->path.c_str(), flags, 0644);
  if (fd_ < 0) return file_error(ErrorCode::CannotOpenFile, "cannot open", target_->path);
  return std::nullopt;
}

void BodySink::retarget(FileTarget target) {
  if (!open_ && target_) target_ = std::move(target);
}

std::optional<Error> BodySink::write(std::string_view bytes) {
  if (!target_) {
    memory_.append(bytes);
    written_ += static_cast<std::int64_t>(bytes.size());
    return std::nullopt;
  }
  // A large piece skips the copy only while nothing is gathered, or it would overtake earlier
  // bytes.
  if (gathered_.empty() && bytes.size() >= kGather) return put(bytes);
  if (gathered_.capacity() < kGather) gathered_.reserve(kGather);
  // With 250 KiB gathered, a 16 KiB piece gives 6 KiB to fill the buffer, which is written out,
  // and its other 10 KiB start the next one.
  while (!bytes.empty()) {
    std::size_t room = kGather - gathered_.size();
    gathered_.append(bytes.substr(0, room));
    bytes.remove_prefix(std::min(room, bytes.size()));
    if (gathered_.size() == kGather) {
      if (auto error = settle()) return error;
    }
  }
  return std::nullopt;
}

std::optional<Error> BodySink::settle() {
  if (gathered_.empty()) return std::nullopt;
  auto error = put(gathered_);
  gathered_.clear();
  return error;
}

std::optional<Error> BodySink::put(std::string_view bytes) {
  while (!bytes.empty()) {
    // The position comes from written_, so a short write resumes correctly: at offset 100, if 600
    // of 1000 bytes are taken, the next call writes 400 at 700.
    ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), target_->offset + written_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return file_error(ErrorCode::CannotWriteFile, "cannot write", target_->path);
    written_ += n;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<Error> BodySink::close() {
  if (fd_ < 0) return std::nullopt;
  auto error = settle();
  int rc = ::close(fd_);
  // Keeps the destructor from closing the descriptor a second time.
  fd_ = -1;
  if (rc != 0 && !error) error = file_error(ErrorCode::CannotWriteFile, "cannot finish", target_->path);
  return error;
}

}  // namespace net::detail
