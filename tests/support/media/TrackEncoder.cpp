/*
 * Encodes one synthetic track, a moving picture or a 440 Hz tone, and hands its packets to a muxer
 * shared with other tracks. The video and audio factories set up a codec context, call open to
 * start the encoder and add the stream, and then allocate one frame that is reused throughout.
 * After that the muxer's header is written, encodeNext is called once per frame, and flush comes
 * last. nextPts_ drives the content, the timestamps and nextSeconds alike; it counts pictures for
 * video and samples for audio.
 */
#include "TrackEncoder.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace test_media {

// The error code is WriteFailed whatever rc was; the cause is told only by the text.
av::Error libavFailure(const std::string& what, int rc) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, text, sizeof text);
  return av::Error{av::ErrorCode::WriteFailed, what + ": " + text};
}

namespace {

// Encoders are asked for by name because libavcodec can hold several for one codec, and a lookup
// by codec id would depend on the build.
const char* encoderFor(VideoCodec c) {
  switch (c) {
    case VideoCodec::H264: return "libx264";
    case VideoCodec::HEVC: return "libx265";
    case VideoCodec::VP9: return "libvpx-vp9";
    case VideoCodec::AV1: return "libaom-av1";
  }
  return "";
}

const char* encoderFor(AudioCodec c) {
  switch (c) {
    case AudioCodec::AAC: return "aac";
    case AudioCodec::Opus: return "libopus";
    case AudioCodec::MP3: return "libmp3lame";
    case AudioCodec::FLAC: return "flac";
    case AudioCodec::PCM: return "pcm_s16le";
  }
  return "";
}

// Fastest settings of each encoder; quality is beside the point.
void tuneForSpeed(AVCodecContext* ctx, VideoCodec codec) {
  switch (codec) {
    case VideoCodec::H264:
      av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
      break;
    case VideoCodec::HEVC:
      av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
      // x265 prints its own log, which av_log_set_level does not reach, so its level is set here.
      av_opt_set(ctx->priv_data, "x265-params", "log-level=error:pools=1:frame-threads=1", 0);
      break;
    case VideoCodec::VP9:
      av_opt_set(ctx->priv_data, "deadline", "realtime", 0);
      av_opt_set_int(ctx->priv_data, "cpu-used", 8, 0);
      av_opt_set_int(ctx->priv_data, "lag-in-frames", 0, 0);
      break;
    case VideoCodec::AV1:
      av_opt_set(ctx->priv_data, "usage", "realtime", 0);
      av_opt_set_int(ctx->priv_data, "cpu-used", 10, 0);
      av_opt_set_int(ctx->priv_data, "lag-in-frames", 0, 0);
      break;
  }
}

// Takes the wanted rate if the encoder lists it or has no list, otherwise the nearest listed one.
// For libopus 44100 becomes 48000, which is 3900 away, against 20100 for 24000. The list ends with
// a zero.
int pickSampleRate(const AVCodec* codec, int wanted) {
  if (!codec->supported_samplerates) return wanted;
  int best = codec->supported_samplerates[0];
  for (const int* r = codec->supported_samplerates; *r; ++r) {
    if (*r == wanted) return wanted;
    if (std::abs(*r - wanted) < std::abs(best - wanted)) best = *r;
  }
  return best;
}

}  // namespace

// The free functions accept null, so an encoder that failed halfway through its setup can be
// destroyed too. The stream belongs to the muxer and is not freed here.
TrackEncoder::~TrackEncoder() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

av::Result<std::unique_ptr<TrackEncoder>> TrackEncoder::video(AVFormatContext* mux, const VideoRecipe& recipe) {
  std::unique_ptr<TrackEncoder> t(new TrackEncoder);
  t->isVideo_ = true;
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderFor(recipe.codec));
  if (!codec) return av::Error{av::ErrorCode::UnsupportedCodec, std::string("no encoder ") + encoderFor(recipe.codec)};
  t->ctx_ = avcodec_alloc_context3(codec);
  AVCodecContext* c = t->ctx_;
  c->width = recipe.width;
  c->height = recipe.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick per picture, so a timestamp is simply the picture number.
  c->time_base = AVRational{1, recipe.fps};
  c->framerate = AVRational{recipe.fps, 1};
  c->gop_size = recipe.fps;  // a key frame every second, so ranges have key frames to start at
  c->max_b_frames = recipe.bFrames;
  // About 0.1 bit per pixel: clean enough to look at in the demo.
  c->bit_rate = static_cast<int64_t>(recipe.width) * recipe.height * recipe.fps / 10;
  // Zero lets libavcodec choose the number of threads; pictures below 640x360 make do with two.
  c->thread_count = recipe.width * recipe.height >= 640 * 360 ? 0 : 2;
  tuneForSpeed(c, recipe.codec);
  if (auto s = t->open(mux, encoderFor(recipe.codec)); !s) return s.error();
  // open has allocated the frame, and av_frame_get_buffer needs its format and size to be set
  // beforehand.
  t->frame_->format = c->pix_fmt;
  t->frame_->width = c->width;
  t->frame_->height = c->height;
  if (int rc = av_frame_get_buffer(t->frame_, 0); rc < 0) return libavFailure("picture buffer", rc);
  return t;
}

av::Result<std::unique_ptr<TrackEncoder>> TrackEncoder::audio(AVFormatContext* mux, const AudioRecipe& recipe) {
  std::unique_ptr<TrackEncoder> t(new TrackEncoder);
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderFor(recipe.codec));
  if (!codec) return av::Error{av::ErrorCode::UnsupportedCodec, std::string("no encoder ") + encoderFor(recipe.codec)};
  t->ctx_ = avcodec_alloc_context3(codec);
  AVCodecContext* c = t->ctx_;
  // The first format the encoder lists is taken, so paintTone has to be able to write it.
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  c->sample_rate = pickSampleRate(codec, recipe.sampleRate);
  av_channel_layout_default(&c->ch_layout, recipe.channels);
  c->time_base = AVRational{1, c->sample_rate};
  c->bit_rate = recipe.codec == AudioCodec::Opus ? 64000 : 128000;
  if (auto s = t->open(mux, encoderFor(recipe.codec)); !s) return s.error();
  t->frame_->format = c->sample_fmt;
  t->frame_->sample_rate = c->sample_rate;
  // frame_size is known only once the encoder is open. It is 0 for encoders that take any length,
  // such as PCM, and 1024 samples are used then.
  t->frame_->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
  av_channel_layout_copy(&t->frame_->ch_layout, &c->ch_layout);
  if (int rc = av_frame_get_buffer(t->frame_, 0); rc < 0) return libavFailure("sound buffer", rc);
  return t;
}

av::Status TrackEncoder::open(AVFormatContext* mux, const char* encoderName) {
  // Containers such as MP4 store the codec headers once for the whole stream. The flag must be set
  // before avcodec_open2, which produces those headers.
  if (mux->oformat->flags & AVFMT_GLOBALHEADER) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Some encoders (FLAC in MP4, ...) are experimental in some containers; the maker
  // makes them anyway, since refusing them is what a test may want to see.
  ctx_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (int rc = avcodec_open2(ctx_, ctx_->codec, nullptr); rc < 0)
    return libavFailure(std::string("cannot open encoder ") + encoderName, rc);
  // Added only after the encoder has opened, so a failed open leaves no stream in the muxer.
  stream_ = avformat_new_stream(mux, nullptr);
  stream_->time_base = ctx_->time_base;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (int rc = avcodec_parameters_from_context(stream_->codecpar, ctx_); rc < 0)
    return libavFailure("stream parameters", rc);
  return {};
}

double TrackEncoder::nextSeconds() const { return nextPts_ * av_q2d(ctx_->time_base); }

void TrackEncoder::paintPicture() {
  // A diagonal gradient sliding one step per frame, with a frame-numbered band.
  const int n = static_cast<int>(nextPts_);
  for (int y = 0; y < frame_->height; ++y) {
    uint8_t* row = frame_->data[0] + y * frame_->linesize[0];
    // The value wraps at 256: the top left pixel of picture 86 is 258, stored as 2.
    for (int x = 0; x < frame_->width; ++x) row[x] = static_cast<uint8_t>(x + y + 3 * n);
  }
  // In YUV420P both colour planes have half the width and height. Rows are linesize bytes apart,
  // which can be more than the width.
  for (int y = 0; y < frame_->height / 2; ++y) {
    for (int x = 0; x < frame_->width / 2; ++x) {
      frame_->data[1][y * frame_->linesize[1] + x] = static_cast<uint8_t>(128 + y + n);
      frame_->data[2][y * frame_->linesize[2] + x] = static_cast<uint8_t>(64 + x - n);
    }
  }
}

void TrackEncoder::paintTone() {
  const int channels = ctx_->ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(ctx_->sample_fmt);
  for (int i = 0; i < frame_->nb_samples; ++i) {
    // Time is taken from the sample's position in the whole track, so the wave runs on smoothly
    // from one frame to the next.
    const double t = static_cast<double>(nextPts_ + i) / ctx_->sample_rate;
    const double v = 0.3 * std::sin(2 * M_PI * 440.0 * t);
    for (int ch = 0; ch < channels; ++ch) {
      // Planar formats have one plane per channel; packed ones interleave all channels in plane 0,
      // where sample 5 of the second stereo channel is at slot 11.
      const int slot = planar ? i : i * channels + ch;
      uint8_t* plane = frame_->data[planar ? ch : 0];
      switch (ctx_->sample_fmt) {
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(plane)[slot] = static_cast<float>(v); break;
        case AV_SAMPLE_FMT_S32:
        // The peak is 0.3 * 2.0e9 = 6.0e8, well within 32 bits; the 16-bit case peaks at 9600.
        case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*>(plane)[slot] = static_cast<int32_t>(v * 2.0e9); break;
        default: reinterpret_cast<int16_t*>(plane)[slot] = static_cast<int16_t>(v * 32000); break;
      }
    }
  }
}

av::Status TrackEncoder::encodeNext(AVFormatContext* mux) {
  // The encoder may still hold a reference to the last frame's buffer. Painting over it would
  // change a picture that is not yet encoded, so a shared buffer is replaced first.
  if (int rc = av_frame_make_writable(frame_); rc < 0) return libavFailure("frame", rc);
  if (isVideo_) paintPicture(); else paintTone();
  frame_->pts = nextPts_;
  // Moves on by the frame's length in ticks: pictures are numbered 0, 1, 2, and sound frames of
  // 1024 samples start at 0, 1024, 2048.
  nextPts_ += isVideo_ ? 1 : frame_->nb_samples;
  return send(mux, frame_);
}

// A null frame tells the encoder that the input has ended. It gives out what it held back and
// accepts no frames afterwards.
av::Status TrackEncoder::flush(AVFormatContext* mux) { return send(mux, nullptr); }

av::Status TrackEncoder::send(AVFormatContext* mux, AVFrame* frame) {
  if (int rc = avcodec_send_frame(ctx_, frame); rc < 0) return libavFailure("encode", rc);
  for (;;) {
    const int rc = avcodec_receive_packet(ctx_, packet_);
    // One frame can yield no packet or several. EAGAIN means the encoder wants more input and EOF
    // that it is drained; both are normal ends. Reading until then also leaves the encoder ready
    // for the next frame.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
    if (rc < 0) return libavFailure("encode", rc);
    // The muxer may replace the stream's time base when it writes the header. If it chose 1/12800
    // for 25 fps video, picture 1 gets timestamp 512.
    av_packet_rescale_ts(packet_, ctx_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    // Takes over the packet's data and leaves packet_ blank for the next round, so no unref is
    // needed.
    if (int w = av_interleaved_write_frame(mux, packet_); w < 0) return libavFailure("mux", w);
  }
}

}  // namespace test_media
