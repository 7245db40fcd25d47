// One track of a made file: the encoder, its synthetic source (test picture or
// tone) and the muxer stream it feeds.
#pragma once

#include <memory>
#include <string>

#include "MediaMaker.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace test_media {

/// The error of a libav call that returned `rc`, named by `what`.
av::Error libavFailure(const std::string& what, int rc);

class TrackEncoder {
 public:
  static av::Result<std::unique_ptr<TrackEncoder>> video(AVFormatContext* mux, const VideoRecipe& recipe);
  static av::Result<std::unique_ptr<TrackEncoder>> audio(AVFormatContext* mux, const AudioRecipe& recipe);
  ~TrackEncoder();
  TrackEncoder(const TrackEncoder&) = delete;
  TrackEncoder& operator=(const TrackEncoder&) = delete;

  /// Presentation time of the next source frame, in seconds.
  double nextSeconds() const;
  /// Encodes the next source frame and writes whatever packets come out.
  av::Status encodeNext(AVFormatContext* mux);
  /// Drains the encoder into the muxer.
  av::Status flush(AVFormatContext* mux);

 private:
  TrackEncoder() = default;
  av::Status open(AVFormatContext* mux, const char* encoderName);
  av::Status send(AVFormatContext* mux, AVFrame* frame);
  void paintPicture();
  void paintTone();

  AVCodecContext* ctx_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool isVideo_ = false;
  int64_t nextPts_ = 0;
};

}  // namespace test_media
