/*
 * Lets libavformat read a file descriptor through callbacks, so that a cancel flag can stop the
 * reading. The context holds a raw pointer to the FileSource, which must therefore outlive it.
 */
#include "av/engine/detail/FileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "av/engine/detail/LibavError.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace av::detail {

Result<std::unique_ptr<FileSource>> FileSource::open(const std::string& path, const std::atomic<bool>* cancelFlag) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return libavError(ErrorCode::FileNotFound, "cannot open " + path, AVERROR(errno));
  // The object closes the descriptor from here on, also on the failure return below.
  std::unique_ptr<FileSource> source(new FileSource(fd, cancelFlag));
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
  if (buffer)
    source->io_ = avio_alloc_context(buffer, kBufferBytes, 0, source.get(), &FileSource::read, nullptr,
                                     &FileSource::seek);
  if (!source->io_) {
    // Without a context the buffer still belongs to this function; av_free accepts null.
    av_free(buffer);
    return Error{ErrorCode::FileNotFound, "out of memory opening " + path};
  }
  return source;
}

FileSource::~FileSource() {
  if (io_) {
    // libavformat may have replaced the buffer, so the context's current one is freed, and first,
    // since avio_context_free leaves it alone.
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fd_ >= 0) ::close(fd_);
}

int FileSource::read(void* opaque, uint8_t* buf, int size) {
  auto* self = static_cast<FileSource*>(opaque);
  if (self->cancel_ && self->cancel_->load(std::memory_order_relaxed)) return AVERROR_EXIT;
  for (;;) {
    const ssize_t n = ::read(self->fd_, buf, static_cast<size_t>(size));
    if (n > 0) return static_cast<int>(n);
    // A read callback reports the end as AVERROR_EOF, not as 0.
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t FileSource::seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<FileSource*>(opaque);
  // A size query, answered without moving the file position.
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(self->fd_, &st) == 0 ? st.st_size : AVERROR(errno);
  }
  // AVSEEK_FORCE is libavformat's own flag and means nothing to lseek, so it is masked out.
  const off_t at = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

}  // namespace av::detail
