#include "av/engine/detail/TrackLane.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "av/engine/detail/InputFile.h"
#include "av/engine/detail/LibavError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace av::detail {
namespace {

constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

AVRational rationalOf(const Time& t) { return AVRational{1, t.timescale}; }

int64_t toTicks(const Time& t, AVRational tb) {
  return av_rescale_q_rnd(t.value, rationalOf(t), tb,
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > kForever - b) return kForever;
  return a + b;
}

Status checkSegment(const Segment& s, int number) {
  const std::string where = "segment of output track " + std::to_string(number);
  if (s.path.empty()) return Error{ErrorCode::InvalidArgument, where + " names no file"};
  if (s.track < 0) return Error{ErrorCode::InvalidArgument, where + " has a negative track index"};
  if (!s.source.start.isValid() || !s.source.duration.isValid() || !s.at.isValid())
    return Error{ErrorCode::InvalidArgument, where + " has a time with no timescale"};
  if (s.source.start.value < 0 || s.source.duration.value < 0 || s.at.value < 0)
    return Error{ErrorCode::InvalidArgument, where + " has a negative time"};
  return {};
}

// Samples of one output track share one sample description, so their sources must
// agree on everything that description holds.
bool sameCodecSetup(const AVCodecParameters* a, const AVCodecParameters* b) {
  return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height &&
         a->sample_rate == b->sample_rate && a->ch_layout.nb_channels == b->ch_layout.nb_channels &&
         a->extradata_size == b->extradata_size &&
         (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, a->extradata_size) == 0);
}

// Samples per second a track may produce, for containers that do not count them.
double sampleRateBound(const AVStream* st) {
  const AVCodecParameters* par = st->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    AVRational fps = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    return fps.num > 0 && fps.den > 0 ? av_q2d(fps) : 120.0;
  }
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0) {
    int perPacket = par->frame_size;
    if (perPacket <= 0) perPacket = par->codec_id == AV_CODEC_ID_OPUS ? 960 : par->codec_id == AV_CODEC_ID_AAC ? 1024 : 256;
    return static_cast<double>(par->sample_rate) / perPacket;
  }
  return 100.0;
}

}  // namespace

struct TrackLane::Piece {
  std::unique_ptr<InputFile> file;
  int stream = 0;
  AVRational timeBase{1, 1};
  bool isVideo = false;
  /// The range on the source's own timeline.
  int64_t startTs = 0;
  int64_t endTs = kForever;
  /// A range starting at time zero (or at or before the track's first sample) takes
  /// the track from its first sample, including what lies before time zero (an
  /// audio codec's priming, a decoder's lead-in).
  bool fromBeginning = false;
  Time at;
  /// Nothing of the source falls in the range.
  bool empty = false;
  bool seeked = false;
  /// The lane's packet already holds this piece's next sample (found by seeking).
  bool pending = false;
  bool seenKeyFrame = false;
  int64_t lastDts = AV_NOPTS_VALUE;
  int64_t lastDuration = 0;

  AVStream* st() const { return file->stream(stream); }
};

TrackLane::TrackLane(int number) : number_(number) {}

TrackLane::~TrackLane() { av_packet_free(&packet_); }

Result<std::unique_ptr<TrackLane>> TrackLane::open(const TrackPlan& plan, int number,
                                                   const std::atomic<bool>* cancelFlag) {
  if (plan.segments.empty())
    return Error{ErrorCode::InvalidArgument, "output track " + std::to_string(number) + " has no segments"};
  std::unique_ptr<TrackLane> lane(new TrackLane(number));
  for (const Segment& s : plan.segments) {
    if (Status st = lane->addPiece(s, cancelFlag); !st) return st.error();
  }
  lane->packet_ = av_packet_alloc();
  if (!lane->packet_)
    return Error{ErrorCode::OutOfMemory, "out of memory reading output track " + std::to_string(number)};
  return lane;
}

Status TrackLane::addPiece(const Segment& segment, const std::atomic<bool>* cancelFlag) {
  if (Status s = checkSegment(segment, number_); !s) return s;
  if (!pieces_.empty() && segment.at.seconds() < pieces_.back()->at.seconds())
    return Error{ErrorCode::InvalidArgument, "segments of output track " + std::to_string(number_) +
                                                 " are not in destination order"};
  auto file = InputFile::open(segment.path, cancelFlag);
  if (!file) return file.error();
  AVStream* st = (*file)->stream(segment.track);
  if (!st) {
    return Error{ErrorCode::NoSuchTrack, segment.path + " has no track " + std::to_string(segment.track) +
                                             " (it has " + std::to_string((*file)->streamCount()) + ")"};
  }
  if (!pieces_.empty() && !sameCodecSetup(pieces_.front()->st()->codecpar, st->codecpar)) {
    return Error{ErrorCode::InvalidArgument, "segments of output track " + std::to_string(number_) +
                                                 " come from tracks of different codec set-up"};
  }
  auto piece = std::make_unique<Piece>();
  placeRange(*piece, segment, **file);
  for (unsigned i = 0; i < (*file)->context()->nb_streams; ++i)
    (*file)->context()->streams[i]->discard = static_cast<int>(i) == segment.track ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  piece->file = std::move(*file);
  pieces_.push_back(std::move(piece));
  return {};
}

void TrackLane::placeRange(Piece& piece, const Segment& segment, const InputFile& file) {
  const AVStream* st = file.stream(segment.track);
  piece.stream = segment.track;
  piece.timeBase = st->time_base;
  piece.isVideo = kindOf(st) == TrackKind::Video;
  piece.startTs = toTicks(segment.source.start, st->time_base);
  piece.endTs = segment.source.duration.isInfinite()
                    ? kForever
                    : saturatingAdd(piece.startTs, toTicks(segment.source.duration, st->time_base));
  const int64_t first = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  piece.fromBeginning = piece.startTs <= std::max<int64_t>(first, 0);
  piece.at = segment.at;
  // A range that starts where the track has ended (or lasts no time) takes nothing,
  // not even the lead-in frames that a range inside the track would need.
  const int64_t length = file.streamDuration(segment.track);
  piece.empty = piece.endTs <= piece.startTs || (length > 0 && piece.startTs >= first + length);
}

const AVStream* TrackLane::sourceStream() const { return pieces_.front()->st(); }

std::string TrackLane::sourceName() const {
  return "track " + std::to_string(pieces_.front()->stream) + " of " + pieces_.front()->file->path();
}

TrackIndexNeeds TrackLane::indexNeeds() const {
  TrackIndexNeeds needs;
  needs.codecConfigBytes = sourceStream()->codecpar->extradata_size;
  for (const auto& p : pieces_) {
    const int64_t counted = p->file->indexedSamplesBefore(p->stream, p->endTs);
    if (counted >= 0) {
      needs.samples += counted + 16;
      continue;
    }
    const int64_t length = p->file->streamDuration(p->stream);
    const int64_t end = length > 0 ? std::min(p->endTs, length) : p->endTs;
    if (end == kForever) return TrackIndexNeeds{-1, 0};
    const double seconds = std::max<int64_t>(0, end - std::max<int64_t>(p->startTs, 0)) * av_q2d(p->timeBase);
    needs.samples += static_cast<int64_t>(seconds * sampleRateBound(p->st()) * 1.5) + 32;
  }
  return needs;
}

int64_t TrackLane::mediaBytes() const {
  int64_t bytes = 0;
  for (const auto& p : pieces_) {
    if (p->empty) continue;
    const int64_t from = p->fromBeginning ? std::numeric_limits<int64_t>::min() : p->startTs;
    const int64_t counted = p->file->indexedBytesBetween(p->stream, from, p->endTs);
    if (counted < 0) return -1;
    bytes += counted;
  }
  return bytes;
}

double TrackLane::endSeconds() const {
  const Piece& p = *pieces_.back();
  const int64_t length = p.file->streamDuration(p.stream);
  const int64_t end = length > 0 ? std::min(p.endTs, length) : p.endTs;
  if (end == kForever) return p.at.seconds();
  return p.at.seconds() + std::max<int64_t>(0, end - p.startTs) * av_q2d(p.timeBase);
}

Status TrackLane::start(AVRational outputTimeBase) {
  outTimeBase_ = outputTimeBase;
  current_ = 0;
  done_ = false;
  return readIntoHead();
}

Status TrackLane::advance() { return readIntoHead(); }

double TrackLane::headSeconds() const { return done_ ? 0.0 : packet_->dts * av_q2d(outTimeBase_); }

// Leaves the demuxer on the last sample presented at or before the piece's start,
// a key frame for video, since a copied stream cannot begin anywhere else. Seeking
// goes by decode time, and with reordered frames the key frame found can present
// after the start; then the seek goes back by the overshoot and tries again. The
// sample found is kept as the piece's pending head. Where the container cannot seek
// at all, reading from the top and dropping what lies before the range gives the
// same samples, only with a longer lead-in.
Status TrackLane::seekToStart(Piece& p) {
  AVFormatContext* ctx = p.file->context();
  int64_t target = p.startTs;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (av_seek_frame(ctx, p.stream, target, AVSEEK_FLAG_BACKWARD) < 0) break;
    int rc = 0;
    while ((rc = av_read_frame(ctx, packet_)) >= 0 && packet_->stream_index != p.stream) av_packet_unref(packet_);
    if (rc == AVERROR_EXIT) return Error{ErrorCode::Cancelled, "export cancelled"};
    if (rc < 0) break;
    const int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    if (pts == AV_NOPTS_VALUE || pts <= p.startTs) {
      p.pending = true;
      return {};
    }
    av_packet_unref(packet_);
    target -= pts - p.startTs + 1;
  }
  av_seek_frame(ctx, p.stream, std::numeric_limits<int64_t>::min() + 1, AVSEEK_FLAG_BACKWARD);
  return {};
}

Status TrackLane::readIntoHead() {
  while (current_ < pieces_.size()) {
    Piece& p = *pieces_[current_];
    if (p.empty) {
      ++current_;
      continue;
    }
    if (!p.seeked) {
      p.seeked = true;
      if (!p.fromBeginning) {
        if (Status s = seekToStart(p); !s) return s;
      }
    }
    if (p.pending) {
      p.pending = false;
    } else {
      av_packet_unref(packet_);
      const int rc = av_read_frame(p.file->context(), packet_);
      if (rc == AVERROR_EOF) {
        ++current_;
        continue;
      }
      if (rc == AVERROR_EXIT) return Error{ErrorCode::Cancelled, "export cancelled"};
      if (rc < 0) return libavError(ErrorCode::Truncated, "cannot read " + sourceName(), rc);
    }
    if (packet_->stream_index != p.stream) continue;
    // A sample cut short by a cancel is no damage of the file.
    if ((packet_->flags & AV_PKT_FLAG_CORRUPT) && p.file->context()->pb->error == AVERROR_EXIT)
      return Error{ErrorCode::Cancelled, "export cancelled"};
    if (packet_->flags & AV_PKT_FLAG_CORRUPT)
      return Error{ErrorCode::Truncated, p.file->path() + " is truncated or damaged: a sample of track " +
                                             std::to_string(p.stream) + " is cut short"};
    fillMissingTimes(p);
    if (packet_->dts >= p.endTs) {  // decode order: nothing later belongs to the range
      ++current_;
      continue;
    }
    if (p.isVideo) {
      if (!p.seenKeyFrame && !(packet_->flags & AV_PKT_FLAG_KEY)) continue;
      p.seenKeyFrame = true;
    } else if ((!p.fromBeginning && packet_->pts < p.startTs) || packet_->pts >= p.endTs) {
      continue;
    }
    moveToOutputTimeline(p);
    return {};
  }
  done_ = true;
  av_packet_unref(packet_);
  return {};
}

// Containers may leave a timestamp out; a copied sample needs both.
void TrackLane::fillMissingTimes(Piece& p) {
  if (packet_->dts == AV_NOPTS_VALUE) packet_->dts = packet_->pts;
  if (packet_->dts == AV_NOPTS_VALUE) packet_->dts = p.lastDts == AV_NOPTS_VALUE ? 0 : p.lastDts + p.lastDuration;
  if (packet_->pts == AV_NOPTS_VALUE) packet_->pts = packet_->dts;
  p.lastDts = packet_->dts;
  p.lastDuration = packet_->duration;
}

void TrackLane::moveToOutputTimeline(const Piece& p) {
  const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
  const int64_t base = toTicks(p.at, outTimeBase_);
  auto place = [&](int64_t ts) {
    return av_rescale_q_rnd(ts - p.startTs, p.timeBase, outTimeBase_, rounding) + base + shift_;
  };
  packet_->pts = place(packet_->pts);
  packet_->dts = place(packet_->dts);
  packet_->duration = av_rescale_q(packet_->duration, p.timeBase, outTimeBase_);
  // Decode times must rise strictly; where a later segment's key-frame lead-in
  // reaches back over the one before, the rest of the track moves up instead.
  if (wroteAny_ && packet_->dts <= lastOutDts_) {
    const int64_t push = lastOutDts_ + 1 - packet_->dts;
    shift_ += push;
    packet_->dts += push;
    packet_->pts += push;
  }
  lastOutDts_ = packet_->dts;
  wroteAny_ = true;
  packet_->pos = -1;
  packet_->stream_index = number_;
}

}  // namespace av::detail
