/*
 * Decodes the video frame on show at a given time and returns it as RGBA pixels, shrunk to fit a
 * maximum size. decodePicture() opens the file, seeks back to a key frame and decodes forward,
 * keeping the latest frame until one passes the wanted time. The kept frame's pixel format then
 * selects a Layout, fitted() picks the output size, and toPicture() averages the source pixels
 * that pixelAt() converts. Nothing is shared between calls.
 */
#include "av/engine/detail/PictureDecoder.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "av/engine/detail/InputFile.h"
#include "av/engine/detail/LibavError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace av::detail {
namespace {

// FFmpeg's free functions take the address of the pointer and null it; these deleters give them
// their own copy, so unique_ptr can release on every return path.
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// How a frame's chroma is laid out: planes of U and V subsampled by 2^shift,
// or one plane of U and V interleaved (NV12); or no chroma at all.
struct Layout {
  // While false, the other fields must not be used to read pixels.
  bool known = false;
  bool interleaved = false;
  bool grey = false;
  int shiftX = 0, shiftY = 0;
  bool fullRange = false;
};

// Lists 8-bit formats alone, since pixelAt() reads one byte per sample; others come back with
// `known` false. The YUVJ formats imply full range whatever colorRange says, then fall through to
// share the subsampling of their plain counterparts.
Layout layoutOf(int format, int colorRange) {
  Layout l;
  l.known = true;
  l.fullRange = colorRange == AVCOL_RANGE_JPEG;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: l.fullRange = true; [[fallthrough]];
    case AV_PIX_FMT_YUV420P: l.shiftX = l.shiftY = 1; break;
    case AV_PIX_FMT_YUVJ422P: l.fullRange = true; [[fallthrough]];
    case AV_PIX_FMT_YUV422P: l.shiftX = 1; break;
    case AV_PIX_FMT_YUVJ444P: l.fullRange = true; [[fallthrough]];
    case AV_PIX_FMT_YUV444P: break;
    case AV_PIX_FMT_NV12: l.interleaved = true; l.shiftX = l.shiftY = 1; break;
    case AV_PIX_FMT_GRAY8: l.grey = true; l.fullRange = true; break;
    default: l.known = false;
  }
  return l;
}

uint8_t clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The frame's pixel at (x, y) as RGB, by the BT.601 matrix.
void pixelAt(const AVFrame* f, const Layout& l, int x, int y, uint8_t* out) {
  // Rows are linesize bytes apart, which may exceed the width through padding or be negative for a
  // bottom-up frame, hence the signed ptrdiff_t arithmetic.
  double Y = f->data[0][static_cast<ptrdiff_t>(y) * f->linesize[0] + x];
  double U = 128, V = 128;
  if (!l.grey) {
    // With 4:2:0, pixel (5, 3) takes the chroma sample at (2, 1), shared by a block of 2 x 2
    // pixels without interpolation.
    const int cx = x >> l.shiftX, cy = y >> l.shiftY;
    if (l.interleaved) {
      const uint8_t* uv = f->data[1] + static_cast<ptrdiff_t>(cy) * f->linesize[1] + 2 * cx;
      U = uv[0];
      V = uv[1];
    } else {
      U = f->data[1][static_cast<ptrdiff_t>(cy) * f->linesize[1] + cx];
      V = f->data[2][static_cast<ptrdiff_t>(cy) * f->linesize[2] + cx];
    }
  }
  // Limited range puts luma in 16 to 235 and chroma in 16 to 240 around 128. Stretching makes luma
  // 16 become 0 and 235 become 255; overshoot is left to clamp().
  if (!l.fullRange) {
    Y = (Y - 16) * 255.0 / 219.0;
    U = (U - 128) * 255.0 / 224.0 + 128;
    V = (V - 128) * 255.0 / 224.0 + 128;
  }
  U -= 128;
  V -= 128;
  // For example, full-range Y 76, U 85, V 255 gives about 254.05, 0.10 and -0.20, stored as the
  // red 254, 0, 0.
  out[0] = clamp(Y + 1.402 * V);
  out[1] = clamp(Y - 0.344136 * U - 0.714136 * V);
  out[2] = clamp(Y + 1.772 * U);
  out[3] = 255;
}

// The frame scaled to width x height, each output pixel the mean of the
// source pixels it covers (a box filter: no shimmer when shrinking much).
VideoPicture toPicture(const AVFrame* f, const Layout& l, int width, int height) {
  VideoPicture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int oy = 0; oy < height; ++oy) {
    // The boxes tile the source without gaps: 5 rows into 2 gives rows 0 to 1 and 2 to 4. The
    // max() keeps at least one row in each box, so the division by n below never meets zero.
    const int y0 = oy * f->height / height, y1 = std::max(y0 + 1, (oy + 1) * f->height / height);
    for (int ox = 0; ox < width; ++ox) {
      const int x0 = ox * f->width / width, x1 = std::max(x0 + 1, (ox + 1) * f->width / width);
      unsigned sum[3] = {0, 0, 0}, n = 0;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x, ++n) {
          uint8_t px[4];
          pixelAt(f, l, x, y, px);
          sum[0] += px[0];
          sum[1] += px[1];
          sum[2] += px[2];
        }
      }
      uint8_t* out = &p.rgba[(static_cast<size_t>(oy) * width + ox) * 4];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sum[c] / n);
      out[3] = 255;
    }
  }
  return p;
}

// The size within maxWidth x maxHeight (0: unbounded) that keeps the frame's proportions.
void fitted(int w, int h, int maxWidth, int maxHeight, int& outW, int& outH) {
  // Starting from 1 means a picture is never enlarged. 1920 x 1080 with maxWidth 640 and no height
  // limit scales by 1/3 to 640 x 360; a side that rounds to 0 becomes 1. Both w and h must be
  // positive.
  double scale = 1;
  if (maxWidth > 0) scale = std::min(scale, static_cast<double>(maxWidth) / w);
  if (maxHeight > 0) scale = std::min(scale, static_cast<double>(maxHeight) / h);
  outW = std::max(1, static_cast<int>(std::lround(w * scale)));
  outH = std::max(1, static_cast<int>(std::lround(h * scale)));
}

Error unsupported(const std::string& path, const std::string& what) {
  return Error{ErrorCode::UnsupportedCodec, path + ": " + what};
}

}  // namespace

Result<VideoPicture> decodePicture(const std::string& path, double seconds, int maxWidth, int maxHeight) {
  auto input = InputFile::open(path, nullptr, InputFile::Depth::Describe);
  if (!input) return input.error();
  AVFormatContext* ctx = (*input)->context();
  const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return Error{ErrorCode::NoSuchTrack, path + ": no video track to take a picture of"};
  AVStream* stream = ctx->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return unsupported(path, std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
  std::unique_ptr<AVCodecContext, CodecFree> dec(avcodec_alloc_context3(codec));
  if (!dec) return Error{ErrorCode::InvalidArgument, path + ": no memory for a decoder"};
  if (int st = avcodec_parameters_to_context(dec.get(), stream->codecpar); st < 0)
    return libavError(ErrorCode::NotMedia, path + ": the video track cannot be decoded", st);
  // Frame threading would hold frames back for several packets, which gains little for a single
  // picture.
  dec->thread_count = 1;
  if (int st = avcodec_open2(dec.get(), codec, nullptr); st < 0)
    return libavError(ErrorCode::UnsupportedCodec, path + ": the decoder does not open", st);

  const double base = av_q2d(stream->time_base);
  // Seconds become ticks of the stream's time base, cut down to a whole tick: 1.2345 s at 1/1000
  // gives 1234. Negative times count as 0.
  const int64_t target = base > 0 ? static_cast<int64_t>(std::max(0.0, seconds) / base) : 0;
  // Decoding has to begin at a key frame, so the seek goes to one at or before the target and the
  // loop works forward. The decoder has received nothing yet and needs no flush.
  if (seconds > 0) av_seek_frame(ctx, index, target, AVSEEK_FLAG_BACKWARD);  // a failed seek decodes from the start

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  // `frame` receives each new picture, while `kept` holds the best candidate so far.
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc()), kept(av_frame_alloc());
  if (!packet || !frame || !kept) return Error{ErrorCode::InvalidArgument, path + ": no memory to decode a picture"};
  bool have = false, done = false, draining = false;
  while (!done) {
    if (!draining) {
      const int got = av_read_frame(ctx, packet.get());
      if (got < 0) {
        draining = true;
        // A null packet starts draining, so the decoder releases the frames it still held for
        // reordering and then reports the end, which stops the loop. A read error takes the same
        // path as the end of the file.
        avcodec_send_packet(dec.get(), nullptr);
      } else {
        if (packet->stream_index == index) avcodec_send_packet(dec.get(), packet.get());
        av_packet_unref(packet.get());
      }
    }
    for (;;) {
      const int st = avcodec_receive_frame(dec.get(), frame.get());
      if (st == AVERROR(EAGAIN)) break;
      if (st < 0) {  // the end, or a damaged stream: what was decoded stands
        done = true;
        break;
      }
      const int64_t pts = frame->best_effort_timestamp;
      // Frames leave the decoder in presentation order, so the first one past the target settles
      // it: with frames at 0, 40 and 80 and a target of 50, 80 ends the search and 40 stands. Past
      // the end of the track, the last frame stands.
      if (have && pts != AV_NOPTS_VALUE && pts > target) {
        done = true;  // the kept frame is the one on show at the time
        av_frame_unref(frame.get());
        break;
      }
      // av_frame_move_ref() overwrites its destination without releasing it, so the old picture
      // must be dropped first or its buffers would leak.
      av_frame_unref(kept.get());
      av_frame_move_ref(kept.get(), frame.get());
      have = true;
      // Also ends the search when the very first frame already lies after the target. A frame
      // without a timestamp ends it just when the start was asked for; otherwise decoding goes on.
      if (pts == AV_NOPTS_VALUE || pts >= target) {
        done = pts != AV_NOPTS_VALUE || seconds <= 0;
        if (done) break;
      }
    }
  }
  if (!have) return Error{ErrorCode::Truncated, path + ": no picture could be decoded from the video track"};
  const Layout layout = layoutOf(kept->format, kept->color_range);
  if (!layout.known) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(kept->format));
    return unsupported(path, std::string("pictures in ") + (name ? name : "an unknown pixel format") +
                                 " are not drawn");
  }
  // Checked before fitted(), which divides by both sides.
  if (kept->width <= 0 || kept->height <= 0) return Error{ErrorCode::NotMedia, path + ": a picture of no size"};
  int w = 0, h = 0;
  fitted(kept->width, kept->height, maxWidth, maxHeight, w, h);
  VideoPicture picture = toPicture(kept.get(), layout, w, h);
  // Reports the time of the frame found rather than the time asked for.
  picture.seconds = kept->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : kept->best_effort_timestamp * base;
  return picture;
}

}  // namespace av::detail
