// One opened source file: a demuxer over it, and the checks that tell a missing
// file, a file that is no media and a truncated file apart.
//
// Opening runs in this order, so each failure gets its own code: the file must
// exist (FileNotFound); its first bytes must be recognised as a container, judged
// by content alone so a name ending in ".mp4" proves nothing (NotMedia); the
// container must then parse, and for MPEG-4 files every sample its index lists
// must lie inside the file (Truncated).
//
// Reading a file's tracks fully (Depth::Full) decodes a little of each to learn
// what the container leaves out; copying samples needs that. An MPEG-4 index
// already states everything a description holds, so Depth::Describe skips the
// decoding there: for a large picture track it is most of the cost of opening.
//
// Thread-safety: one thread at a time. `cancelFlag`, if given, may be set from any
// thread; blocking reads then give up with AVERROR_EXIT.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "av/engine/Error.h"
#include "av/engine/MediaInfo.h"

struct AVFormatContext;
struct AVStream;
struct AVIOContext;

namespace av::detail {

class InputFile {
 public:
  enum class Depth { Describe, Full };
  static Result<std::unique_ptr<InputFile>> open(const std::string& path,
                                                 const std::atomic<bool>* cancelFlag = nullptr,
                                                 Depth depth = Depth::Full);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }
  AVFormatContext* context() const { return ctx_; }
  /// The stream at `index`, or null when there is none.
  AVStream* stream(int index) const;
  int streamCount() const;
  bool isMpeg4Family() const;
  /// The container's and the tracks' description.
  MediaInfo describe() const;
  /// Number of samples of `streamIndex` whose decode time is before `endTs`
  /// (in the stream's time base), or -1 when the container keeps no full index.
  int64_t indexedSamplesBefore(int streamIndex, int64_t endTs) const;
  /// Bytes of the samples whose decode time is in [startTs, endTs), or -1 when
  /// the container keeps no full index.
  int64_t indexedBytesBetween(int streamIndex, int64_t startTs, int64_t endTs) const;
  /// Length of the stream in its own time base, from the stream or the container; 0 if unknown.
  int64_t streamDuration(int streamIndex) const;

 private:
  InputFile(std::string path, AVFormatContext* ctx, AVIOContext* io, int64_t size);
  Status checkWholeFile() const;

  std::string path_;
  AVFormatContext* ctx_ = nullptr;
  AVIOContext* io_ = nullptr;
  int64_t fileSize_ = 0;
};

/// Kind of a demuxed stream (an embedded cover picture counts as Other).
TrackKind kindOf(const AVStream* stream);

}  // namespace av::detail
