/*
 * Takes a path through a chain of checks to a demuxer that can be queried. open() runs the helpers
 * in order, and each hands its failure back as an error value, so the first one to fail names the
 * cause. The I/O context belongs to open() until an InputFile is built, which then owns it
 * together with the demuxer and frees both. The queries afterwards work from what the demuxer
 * holds in ctx_, with sample counts and byte sums taken from its index.
 */
#include "av/engine/detail/InputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "av/engine/detail/LibavError.h"
#include "av/engine/detail/LibavLimits.h"
#include "av/engine/detail/MatroskaExtent.h"
#include "av/engine/detail/ReadableMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace av::detail {
namespace {

// libavformat polls this during blocking I/O, and a nonzero result makes the call give up with
// AVERROR_EXIT. A null flag means the caller cannot cancel. Relaxed order is enough because only
// the flag's own value is used here.
int interruptRequested(void* opaque) {
  auto* flag = static_cast<const std::atomic<bool>*>(opaque);
  return flag && flag->load(std::memory_order_relaxed) ? 1 : 0;
}

// `size` is written only on success, and checkWholeFile() later compares against it. stat()
// follows symbolic links, so a link to a regular file passes.
Status checkRegularFile(const std::string& path, int64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return Error{ErrorCode::FileNotFound, "no such file: " + path + " (" + std::strerror(errno) + ")"};
  if (!S_ISREG(st.st_mode)) return Error{ErrorCode::FileNotFound, "not a regular file: " + path};
  if (st.st_size == 0) return Error{ErrorCode::NotMedia, path + " is empty, not a media file"};
  size = st.st_size;
  return {};
}

void closeIo(AVIOContext*& io) { avio_closep(&io); }

Error cancelledReading(const std::string& path) {
  return Error{ErrorCode::Cancelled, "cancelled while reading " + path};
}

// What libavformat may do with the file beyond our own checks: parse it only as
// a container of the list, decode only codecs of the list, open nothing but
// local files.
Status restrictReading(AVDictionary** options, const std::string& path) {
  if (av_dict_set(options, "format_whitelist", readableFormats(), 0) < 0 ||
      av_dict_set(options, "codec_whitelist", readableDecoders().c_str(), 0) < 0 ||
      av_dict_set(options, "protocol_whitelist", "file", 0) < 0)
    return Error{ErrorCode::OutOfMemory, "out of memory opening " + path};
  return {};
}

// Judged by content only: with the name passed along, any file called *.mp4 would
// be taken for a damaged MPEG-4 file instead of what it is.
Result<const AVInputFormat*> readableFormatOf(AVIOContext* io, const std::string& path) {
  const AVInputFormat* format = nullptr;
  const int rc = av_probe_input_buffer2(io, &format, nullptr, nullptr, 0, 0);
  // Tested ahead of the general failure below, which would report a cancelled read as NotMedia.
  if (rc == AVERROR_EXIT) return cancelledReading(path);
  if (rc < 0 || !format)
    return Error{ErrorCode::NotMedia, path + " is not a media file the system reads (no known container found)"};
  if (!isReadableFormat(format)) {
    return Error{ErrorCode::NotMedia, path + " is not a media file the system reads (it is " +
                                          (format->long_name ? format->long_name : format->name) + ")"};
  }
  return format;
}

// The demuxer of `format` over `io`, which stays the caller's either way.
Result<AVFormatContext*> openDemuxer(AVIOContext* io, const AVInputFormat* format, const AVIOInterruptCB& interrupt,
                                     const std::string& path) {
  AVDictionary* options = nullptr;
  AVFormatContext* ctx = avformat_alloc_context();
  Status restricted =
      ctx ? restrictReading(&options, path) : Error{ErrorCode::OutOfMemory, "out of memory opening " + path};
  // Either the context or an option could not be allocated. Both free calls accept null, so one
  // path covers the two cases.
  if (!restricted) {
    av_dict_free(&options);
    avformat_free_context(ctx);
    return restricted.error();
  }
  ctx->pb = io;
  // Marks the I/O context as the caller's, so closing the demuxer, or failing to open it, leaves
  // `io` open for the caller to close.
  ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  ctx->interrupt_callback = interrupt;
  const int rc = avformat_open_input(&ctx, path.c_str(), format, &options);  // frees ctx on failure
  av_dict_free(&options);
  if (rc == AVERROR_EXIT) return cancelledReading(path);
  if (rc == AVERROR(ENOMEM)) return Error{ErrorCode::OutOfMemory, "out of memory reading " + path};
  if (rc < 0)
    return libavError(ErrorCode::Truncated, path + " is a damaged or truncated " + format->name + " file", rc);
  return ctx;
}

}  // namespace

// The cover-picture flag is tested first, because such a stream also carries the video codec type
// and would otherwise count as a video track.
TrackKind kindOf(const AVStream* stream) {
  if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) return TrackKind::Other;
  switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: return TrackKind::Video;
    case AVMEDIA_TYPE_AUDIO: return TrackKind::Audio;
    default: return TrackKind::Other;
  }
}

Result<std::unique_ptr<InputFile>> InputFile::open(const std::string& path,
                                                   const std::atomic<bool>* cancelFlag, Depth depth) {
  int64_t size = 0;
  if (Status s = checkRegularFile(path, size); !s) return s.error();
  limitLibavAllocations();
  routeLibavMessages();

  const AVIOInterruptCB interrupt{interruptRequested, const_cast<std::atomic<bool>*>(cancelFlag)};
  AVIOContext* io = nullptr;
  // Named as a local file, so that no path is taken for another protocol's address.
  if (int rc = avio_open2(&io, ("file:" + path).c_str(), AVIO_FLAG_READ, &interrupt, nullptr); rc < 0) {
    if (rc == AVERROR(ENOMEM)) return Error{ErrorCode::OutOfMemory, "out of memory opening " + path};
    return libavError(ErrorCode::FileNotFound, "cannot open " + path, rc);
  }

  auto format = readableFormatOf(io, path);
  if (!format) {
    // No InputFile exists yet, so the I/O context has to be closed by hand on this path and the
    // next two.
    closeIo(io);
    return format.error();
  }
  auto opened = openDemuxer(io, *format, interrupt, path);
  if (!opened) {
    closeIo(io);
    return opened.error();
  }
  AVFormatContext* ctx = *opened;
  // Once this succeeds the object owns ctx and io, and the later returns release them through its
  // destructor. The nothrow form yields null instead of throwing, which leaves both pointers here
  // to be closed.
  std::unique_ptr<InputFile> file(new (std::nothrow) InputFile(path, ctx, io, size));
  if (!file) {
    avformat_close_input(&ctx);
    closeIo(io);
    return Error{ErrorCode::OutOfMemory, "out of memory reading " + path};
  }
  // When the index is enough, rc is taken as 0 and avformat_find_stream_info() is not called.
  // Other containers are probed at either depth.
  const bool indexSaysAll = depth == Depth::Describe && file->isMpeg4Family();
  if (int rc = indexSaysAll ? 0 : avformat_find_stream_info(ctx, nullptr); rc < 0) {
    if (rc == AVERROR_EXIT) return cancelledReading(path);
    return libavError(ErrorCode::Truncated, path + ": its tracks cannot be read", rc);
  }
  if (ctx->nb_streams == 0)
    return Error{ErrorCode::NotMedia, path + " is not a media file (it holds no tracks)"};
  if (Status s = file->checkWholeFile(); !s) return s.error();
  return file;
}

InputFile::InputFile(std::string path, AVFormatContext* ctx, AVIOContext* io, int64_t size)
    : path_(std::move(path)), ctx_(ctx), io_(io), fileSize_(size) {}

InputFile::~InputFile() {
  // The demuxer goes first, since it still refers to io_, which the custom I/O flag keeps it from
  // closing.
  avformat_close_input(&ctx_);
  closeIo(io_);
}

AVStream* InputFile::stream(int index) const {
  if (index < 0 || index >= static_cast<int>(ctx_->nb_streams)) return nullptr;
  return ctx_->streams[index];
}

int InputFile::streamCount() const { return static_cast<int>(ctx_->nb_streams); }

bool InputFile::isMpeg4Family() const {
  // The demuxer's name is a comma-separated list of short names, so it is searched for a part
  // rather than compared whole.
  return std::strstr(ctx_->iformat->name, "mp4") != nullptr ||
         std::strstr(ctx_->iformat->name, "mov") != nullptr;
}

// An MPEG-4 index lists every sample with its byte position, and a Matroska file
// states its size up front, so a file cut short shows itself before a single
// sample is read.
Status InputFile::checkWholeFile() const {
  if (std::strstr(ctx_->iformat->name, "matroska")) {
    const std::optional<int64_t> declared = matroskaDeclaredSize(path_);
    if (declared && *declared > fileSize_) {
      return Error{ErrorCode::Truncated, path_ + " is truncated: it declares " + std::to_string(*declared) +
                                             " bytes but has " + std::to_string(fileSize_)};
    }
  }
  if (!isMpeg4Family()) return {};
  for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
    AVStream* st = ctx_->streams[i];
    const int count = avformat_index_get_entries_count(st);
    int64_t end = 0;
    for (int n = 0; n < count; ++n) {
      const AVIndexEntry* e = avformat_index_get_entry(st, n);
      // Takes the furthest end, as index order need not be file order. A sample at 900 with 200
      // bytes gives 1100: a file of 1000 bytes fails, one of exactly 1100 passes. Without entries
      // `end` stays 0 and the track passes.
      end = std::max<int64_t>(end, e->pos + e->size);
    }
    if (end > fileSize_) {
      return Error{ErrorCode::Truncated,
                   path_ + " is truncated: track " + std::to_string(i) + " needs " +
                       std::to_string(end) + " bytes but the file has " +
                       std::to_string(fileSize_)};
    }
  }
  return {};
}

int64_t InputFile::indexedSamplesBefore(int streamIndex, int64_t endTs) const {
  AVStream* st = stream(streamIndex);
  if (!st || !isMpeg4Family()) return -1;
  const int count = avformat_index_get_entries_count(st);
  int64_t n = 0;
  for (int i = 0; i < count; ++i) {
    // The bound is exclusive: with timestamps 0, 512 and 1024 and an endTs of 1024 the count is 2.
    // The whole index is scanned, so the entries need not be sorted.
    if (avformat_index_get_entry(st, i)->timestamp < endTs) ++n;
  }
  return n;
}

int64_t InputFile::indexedBytesBetween(int streamIndex, int64_t startTs, int64_t endTs) const {
  AVStream* st = stream(streamIndex);
  if (!st || !isMpeg4Family()) return -1;
  const int count = avformat_index_get_entries_count(st);
  int64_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, i);
    // Half-open, so two ranges that meet at a timestamp do not count the same sample twice.
    if (e->timestamp >= startTs && e->timestamp < endTs) bytes += e->size;
  }
  return bytes;
}

int64_t InputFile::streamDuration(int streamIndex) const {
  AVStream* st = stream(streamIndex);
  if (!st) return 0;
  if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) return st->duration;
  // The container's duration is in microseconds and has to be converted: 5000000 becomes 5000 in a
  // time base of 1/1000.
  if (ctx_->duration > 0 && ctx_->duration != AV_NOPTS_VALUE)
    return av_rescale_q(ctx_->duration, AV_TIME_BASE_Q, st->time_base);
  return 0;
}

MediaInfo InputFile::describe() const {
  MediaInfo info;
  info.container = ctx_->iformat->name;
  info.isMpeg4Family = isMpeg4Family();
  double longest = 0;
  for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
    const AVStream* st = ctx_->streams[i];
    const AVCodecParameters* par = st->codecpar;
    TrackInfo t;
    t.index = static_cast<int>(i);
    t.kind = kindOf(st);
    t.codecId = par->codec_id;
    t.codecName = avcodec_get_name(par->codec_id);
    // Time bases here are 1/N; a rare N/M one is approximated by its reciprocal.
    t.timescale = st->time_base.num == 1 ? st->time_base.den
                                         : static_cast<int32_t>(st->time_base.den / st->time_base.num);
    const int64_t d = streamDuration(static_cast<int>(i));
    // Rescaled because t.timescale may differ from the stream's own base: 1001/30000 gives a
    // timescale of 29, so 30 ticks (1.001 seconds) become 29.
    t.duration = Time{av_rescale_q(d, st->time_base, AVRational{1, t.timescale}), t.timescale};
    t.sampleCount = st->nb_frames > 0 ? st->nb_frames : 0;
    if (t.kind == TrackKind::Video) {
      t.width = par->width;
      t.height = par->height;
    } else if (t.kind == TrackKind::Audio) {
      t.sampleRate = par->sample_rate;
      t.channels = par->ch_layout.nb_channels;
    }
    // The file's duration is that of its longest track, kept in that track's own timescale; on a
    // tie the first one stays. When no track has a positive duration, info.duration keeps its
    // default.
    if (t.duration.seconds() > longest) {
      longest = t.duration.seconds();
      info.duration = t.duration;
    }
    info.tracks.push_back(std::move(t));
  }
  return info;
}

}  // namespace av::detail
