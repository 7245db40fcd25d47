// The MPEG-4 file being written: the mp4 muxer over a file that this object created
// itself (exclusively, so an existing file is never touched) and removes again
// unless finish() succeeded. The muxer's bytes reach the file through an
// OutputSink, which writes the samples from the buffers they were read into.
//
// Thread-safety: one thread at a time; `cancelFlag` may be set from any thread and
// makes the next write fail with AVERROR_EXIT.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "av/engine/Error.h"
#include "av/engine/detail/OutputSink.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace av::detail {

enum class IndexPlacement {
  /// Index after the media data: the plain single pass.
  AtEnd,
  /// Index written into room reserved ahead of the media data: still one pass.
  Reserved,
  /// Index moved ahead of the media data by rewriting the file at the end.
  MovedAfterwards,
};

class OutputFile {
 public:
  static Result<std::unique_ptr<OutputFile>> create(const std::string& path,
                                                    const std::atomic<bool>* cancelFlag);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// A new output track carrying `source`'s samples unchanged; `what` names the
  /// source in an error.
  Result<AVStream*> addTrackLike(const AVStream* source, const std::string& what);
  /// `reservedBytes` is the index room, used with IndexPlacement::Reserved.
  Status writeHeader(IndexPlacement placement, int64_t reservedBytes);
  /// Allocates disk space for a file of about `bytes` up front, which makes the
  /// writes cheaper and keeps the file in few extents; what is left over goes at
  /// finish(). Best effort: a file system that cannot do it is simply written.
  void reserveSpace(int64_t bytes);
  /// Sends one packet (timestamps in its output track's time base) to the muxer.
  Status write(AVPacket* packet);

  enum class Finish { Done, Failed, ReservationTooSmall };
  /// Completes the file. On anything but Done the partial file is removed.
  Finish finish(Error& error);

  /// Removes the partial file now (also done by the destructor unless finished).
  void discard();

 private:
  OutputFile(std::string path, AVFormatContext* ctx, AVIOContext* io, int fd, const std::atomic<bool>* cancelFlag);
  static void freeWriterIo(AVIOContext*& io);
  Error failure(const std::string& what, int status) const;
  void releaseMuxer();
  bool closeFile();
  void releaseUnusedSpace();
  static int writeToSink(void* opaque, uint8_t* buf, int size);
  static int64_t seekSink(void* opaque, int64_t offset, int whence);

  std::string path_;
  AVFormatContext* ctx_ = nullptr;
  AVIOContext* io_ = nullptr;
  int fd_ = -1;
  std::unique_ptr<OutputSink> sink_;
  IndexPlacement placement_ = IndexPlacement::AtEnd;
  bool reservedSpace_ = false;
  bool finished_ = false;
  bool removed_ = false;
};

}  // namespace av::detail
