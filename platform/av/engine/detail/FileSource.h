// A source file as the demuxer reads it: the file's descriptor behind the media
// libraries' I/O layer, with a small buffer. A read larger than the buffer (a
// picture, mostly) goes straight from the file into its packet instead of into
// the buffer first and from there into the packet; small ones (the index, sound
// samples) still come through the buffer.
//
// Thread-safety: one thread at a time. `cancelFlag`, if given, may be set from any
// thread; the next read then fails with AVERROR_EXIT.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "av/engine/Error.h"

struct AVIOContext;

namespace av::detail {

class FileSource {
 public:
  static constexpr int kBufferBytes = 4096;

  static Result<std::unique_ptr<FileSource>> open(const std::string& path, const std::atomic<bool>* cancelFlag);
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  AVIOContext* io() const { return io_; }

 private:
  FileSource(int fd, const std::atomic<bool>* cancelFlag) : fd_(fd), cancel_(cancelFlag) {}
  static int read(void* opaque, uint8_t* buf, int size);
  static int64_t seek(void* opaque, int64_t offset, int whence);

  int fd_ = -1;
  const std::atomic<bool>* cancel_ = nullptr;
  AVIOContext* io_ = nullptr;
};

}  // namespace av::detail
