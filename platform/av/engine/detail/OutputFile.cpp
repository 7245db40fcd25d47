#include "av/engine/detail/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "av/engine/detail/LibavError.h"
#include "av/engine/detail/LibavLimits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace av::detail {
namespace {

// Large writes keep the system-call count down on big files.
constexpr int kWriteBufferBytes = 1 << 20;

}  // namespace

int OutputFile::writeToSink(void* opaque, uint8_t* buf, int size) {
  return static_cast<OutputSink*>(opaque)->write(buf, size);
}

int64_t OutputFile::seekSink(void* opaque, int64_t offset, int whence) {
  return static_cast<OutputSink*>(opaque)->seek(offset, whence);
}

Result<std::unique_ptr<OutputFile>> OutputFile::create(const std::string& path,
                                                       const std::atomic<bool>* cancelFlag) {
  routeLibavMessages();
  const Error noMemory{ErrorCode::OutOfMemory, "out of memory setting up the MPEG-4 writer for " + path};
  const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
  AVFormatContext* ctx = nullptr;
  if (int rc = avformat_alloc_output_context2(&ctx, mp4, nullptr, path.c_str()); rc < 0) {
    if (rc == AVERROR(ENOMEM)) return noMemory;
    return libavError(ErrorCode::WriteFailed, "cannot set up the MPEG-4 writer", rc);
  }
  // The muxer's buffer before the file: a writer that cannot be set up creates nothing.
  auto* buffer = static_cast<unsigned char*>(av_malloc(kWriteBufferBytes));
  AVIOContext* io = buffer ? avio_alloc_context(buffer, kWriteBufferBytes, 1, nullptr, nullptr,
                                                &OutputFile::writeToSink, &OutputFile::seekSink)
                           : nullptr;
  if (!io) {
    av_free(buffer);
    avformat_free_context(ctx);
    return noMemory;
  }

  // O_EXCL: the existence test and the creation are one step, so nothing that
  // appears at the path in between can be overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    freeWriterIo(io);
    avformat_free_context(ctx);
    if (err == EEXIST) return Error{ErrorCode::OutputExists, "file already exists: " + path};
    return Error{ErrorCode::WriteFailed, "cannot create " + path + ": " + std::strerror(err)};
  }
  // From here on the file is the object's, removed with it unless finished.
  return std::unique_ptr<OutputFile>(new OutputFile(path, ctx, io, fd, cancelFlag));
}

void OutputFile::freeWriterIo(AVIOContext*& io) {
  if (!io) return;
  av_freep(&io->buffer);
  avio_context_free(&io);
}

OutputFile::OutputFile(std::string path, AVFormatContext* ctx, AVIOContext* io, int fd,
                       const std::atomic<bool>* cancelFlag)
    : path_(std::move(path)), ctx_(ctx), io_(io), fd_(fd), sink_(std::make_unique<OutputSink>(fd, cancelFlag)) {
  io_->opaque = sink_.get();
  ctx_->pb = io_;
  ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The muxer would otherwise flush the buffer after every sample: a system call
  // per sample instead of one per megabyte.
  ctx_->flush_packets = 0;
}

OutputFile::~OutputFile() {
  if (!finished_) discard();
}

void OutputFile::releaseMuxer() {
  freeWriterIo(io_);
  if (ctx_) {
    ctx_->pb = nullptr;
    avformat_free_context(ctx_);
    ctx_ = nullptr;
  }
}

bool OutputFile::closeFile() {
  sink_.reset();  // its writer is done with the file
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0;
}

void OutputFile::discard() {
  if (sink_) sink_->discard();
  releaseMuxer();
  closeFile();
  if (!removed_) ::unlink(path_.c_str());  // ours: created exclusively above
  removed_ = true;
}

Error OutputFile::failure(const std::string& what, int status) const {
  if (status == AVERROR_EXIT) return Error{ErrorCode::Cancelled, "export cancelled"};
  return libavError(ErrorCode::WriteFailed, what + " " + path_, status);
}

Result<AVStream*> OutputFile::addTrackLike(const AVStream* source, const std::string& what) {
  const AVCodecID codec = source->codecpar->codec_id;
  if (avformat_query_codec(ctx_->oformat, codec, FF_COMPLIANCE_NORMAL) != 1) {
    return Error{ErrorCode::UnsupportedCodec, std::string("codec ") + avcodec_get_name(codec) +
                                                  " of " + what +
                                                  " cannot be carried in an MPEG-4 file"};
  }
  AVStream* out = avformat_new_stream(ctx_, nullptr);
  if (!out) return Error{ErrorCode::OutOfMemory, "out of memory adding a track to " + path_};
  if (int rc = avcodec_parameters_copy(out->codecpar, source->codecpar); rc < 0)
    return libavError(rc == AVERROR(ENOMEM) ? ErrorCode::OutOfMemory : ErrorCode::WriteFailed,
                      "cannot copy the parameters of " + what, rc);
  // The source container's sample-entry tag means nothing here; the muxer picks its own.
  out->codecpar->codec_tag = 0;
  out->time_base = source->time_base;
  out->disposition = source->disposition & ~AV_DISPOSITION_ATTACHED_PIC;
  if (AVDictionaryEntry* lang = av_dict_get(source->metadata, "language", nullptr, 0);
      lang && av_dict_set(&out->metadata, "language", lang->value, 0) < 0)
    return Error{ErrorCode::OutOfMemory, "out of memory adding a track to " + path_};
  return out;
}

Status OutputFile::writeHeader(IndexPlacement placement, int64_t reservedBytes) {
  placement_ = placement;
  AVDictionary* options = nullptr;
  int set = 0;
  if (placement == IndexPlacement::Reserved)
    set = av_dict_set_int(&options, "moov_size", reservedBytes, 0);
  else if (placement == IndexPlacement::MovedAfterwards)
    set = av_dict_set(&options, "movflags", "+faststart", 0);
  if (set < 0) return Error{ErrorCode::OutOfMemory, "out of memory starting " + path_};
  // Moving the index afterwards reads the file back while writing it, so the
  // writes must be in it at once. Otherwise the muxer hands each sample to the
  // sink as it is, rather than copying it into its own buffer first.
  if (placement == IndexPlacement::MovedAfterwards) sink_->writeThrough();
  else io_->direct = 1;
  const int rc = avformat_write_header(ctx_, &options);
  av_dict_free(&options);
  if (rc == AVERROR_EXIT) return Error{ErrorCode::Cancelled, "export cancelled"};
  if (rc < 0) {
    // Here the muxer refuses what it was handed, almost always a codec it will not
    // carry in this container (or only as an experiment).
    std::string codecs;
    for (unsigned i = 0; i < ctx_->nb_streams; ++i)
      codecs += std::string(i ? ", " : "") + avcodec_get_name(ctx_->streams[i]->codecpar->codec_id);
    return libavError(ErrorCode::UnsupportedCodec,
                      "the MPEG-4 writer does not accept these tracks (" + codecs + ")", rc);
  }
  return {};
}

void OutputFile::reserveSpace(int64_t bytes) {
  if (bytes <= 0 || fd_ < 0) return;
  // The file keeps its size: the muxer asks for it and seeks by it.
  reservedSpace_ = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, bytes) == 0;
}

// Space reserved past the end stays allocated until the file is cut; cutting it
// at its own size hands the rest back.
void OutputFile::releaseUnusedSpace() {
  if (!reservedSpace_ || fd_ < 0) return;
  struct stat st {};
  // Best effort, as the reservation was: a file that keeps the space is still whole.
  if (::fstat(fd_, &st) == 0 && ::ftruncate(fd_, st.st_size) != 0) return;
}

Status OutputFile::write(AVPacket* packet) {
  const int rc = av_interleaved_write_frame(ctx_, packet);
  if (rc < 0) return failure("cannot write samples to", rc);
  return {};
}

OutputFile::Finish OutputFile::finish(Error& error) {
  // The index is many small writes and seeks back over them, which the
  // muxer's buffer takes better than the sink.
  io_->direct = 0;
  const int rc = av_write_trailer(ctx_);
  avio_flush(io_);
  const int drained = sink_->drain();
  const int ioError = io_->error < 0 ? io_->error : drained;
  releaseMuxer();
  releaseUnusedSpace();
  const bool closed = closeFile();
  if (rc == 0 && ioError == 0 && closed) {
    finished_ = true;
    return Finish::Done;
  }
  // With the index written into the reserved room, a trailer that fails with no
  // I/O error means the room was too small; the muxer has already written into the
  // media data by then, so this file is lost either way.
  const bool roomTooSmall =
      placement_ == IndexPlacement::Reserved && rc == AVERROR(EINVAL) && ioError == 0;
  error = failure("cannot complete", rc < 0 ? rc : ioError < 0 ? ioError : AVERROR(EIO));
  discard();
  return roomTooSmall ? Finish::ReservationTooSmall : Finish::Failed;
}

}  // namespace av::detail
