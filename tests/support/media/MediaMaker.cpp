/*
 * Turns a recipe into a finished media file. makeMedia tries the cache first; on a miss
 * encodeMedia sets up a muxer and one TrackEncoder per requested track, writes header, samples and
 * trailer, and the closed file is then offered to the cache. makeVideo and makeAudio only fill in
 * a recipe and take the same path.
 */
#include "MediaMaker.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "MediaCache.h"
#include "TrackEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace test_media {
namespace {

// These are libavformat's short names for its muxers. recipeKey uses them too through
// containerName, so changing one also changes the cache keys.
const char* muxerFor(Container c) {
  switch (c) {
    case Container::MP4: return "mp4";
    case Container::M4A: return "ipod";
    case Container::MOV: return "mov";
    case Container::WebM: return "webm";
    case Container::Matroska: return "matroska";
  }
  return "";
}

struct Muxer {
  AVFormatContext* ctx = nullptr;
  ~Muxer() {
    if (!ctx) return;
    // avformat_free_context does not close the output, so it is closed first; after a normal close
    // pb is already null.
    if (ctx->pb) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
  }
};

// Encodes every track in presentation order, so the muxer interleaves as it goes.
av::Status encodeAll(AVFormatContext* mux, std::vector<std::unique_ptr<TrackEncoder>>& tracks, double seconds) {
  for (;;) {
    TrackEncoder* next = nullptr;
    for (auto& t : tracks) {
      // Picks the track whose next frame starts earliest, the first track on a tie. With 25 fps
      // video and 44.1 kHz AAC the order is picture 0 s, sound 0 s, sound 0.023 s, picture 0.04 s.
      // A last sound frame that starts before the end may run past it.
      if (t->nextSeconds() < seconds && (!next || t->nextSeconds() < next->nextSeconds())) next = t.get();
    }
    if (!next) break;
    if (av::Status s = next->encodeNext(mux); !s) return s;
  }
  // Encoders may hold frames back, so the last packets come out only here.
  for (auto& t : tracks) {
    if (av::Status s = t->flush(mux); !s) return s;
  }
  return {};
}

av::Status encodeMedia(const std::string& path, const MediaRecipe& recipe) {
  if (!recipe.video && !recipe.audio) return av::Error{av::ErrorCode::InvalidArgument, "a file needs a track"};
  Muxer mux;
  if (int rc = avformat_alloc_output_context2(&mux.ctx, nullptr, muxerFor(recipe.container), path.c_str()); rc < 0)
    return libavFailure("muxer for " + path, rc);
  mux.ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  // Each encoder adds its stream to the muxer as it opens, which must be done before the header is
  // written. The output is opened later still, so a missing encoder leaves an existing file alone.
  std::vector<std::unique_ptr<TrackEncoder>> tracks;
  if (recipe.video) {
    auto t = TrackEncoder::video(mux.ctx, *recipe.video);
    if (!t) return t.error();
    tracks.push_back(std::move(*t));
  }
  if (recipe.audio) {
    auto t = TrackEncoder::audio(mux.ctx, *recipe.audio);
    if (!t) return t.error();
    tracks.push_back(std::move(*t));
  }
  if (int rc = avio_open(&mux.ctx->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0) return libavFailure("open " + path, rc);
  // Gathers any failure into one status, so that the close and the removal below run in either
  // case.
  av::Status written = [&]() -> av::Status {
    if (int rc = avformat_write_header(mux.ctx, nullptr); rc < 0) return libavFailure("header of " + path, rc);
    if (av::Status s = encodeAll(mux.ctx, tracks, recipe.seconds); !s) return s;
    if (int rc = av_write_trailer(mux.ctx); rc < 0) return libavFailure("trailer of " + path, rc);
    return {};
  }();
  // Closing writes out what is still buffered and can be the first step to fail. An earlier error
  // is kept in preference to this one.
  if (int rc = avio_closep(&mux.ctx->pb); rc < 0 && written) written = libavFailure("close " + path, rc);
  if (!written) std::remove(path.c_str());
  return written;
}

}  // namespace

const char* containerName(Container c) { return muxerFor(c); }

const char* videoCodecName(VideoCodec c) {
  switch (c) {
    case VideoCodec::H264: return "h264";
    case VideoCodec::HEVC: return "hevc";
    case VideoCodec::VP9: return "vp9";
    case VideoCodec::AV1: return "av1";
  }
  return "";
}

const char* audioCodecName(AudioCodec c) {
  switch (c) {
    case AudioCodec::AAC: return "aac";
    case AudioCodec::Opus: return "opus";
    case AudioCodec::MP3: return "mp3";
    case AudioCodec::FLAC: return "flac";
    case AudioCodec::PCM: return "pcm_s16le";
  }
  return "";
}

av::Status makeMedia(const std::string& path, const MediaRecipe& recipe) {
  const std::string key = recipeKey(recipe);
  // Any failure to copy counts as a miss, so errors reach the caller from the encoder alone.
  if (copyKeptMedia(key, path)) return {};
  av::Status made = encodeMedia(path, recipe);
  if (made) keepMedia(key, path);
  return made;
}

av::Status makeVideo(const std::string& path, const VideoOptions& o) {
  MediaRecipe recipe;
  recipe.container = o.container;
  recipe.seconds = o.seconds;
  recipe.video = VideoRecipe{o.codec, o.width, o.height, o.fps, o.bFrames};
  return makeMedia(path, recipe);
}

av::Status makeAudio(const std::string& path, const AudioOptions& o) {
  MediaRecipe recipe;
  recipe.container = o.container;
  recipe.seconds = o.seconds;
  recipe.audio = AudioRecipe{o.codec, o.sampleRate, 2};
  return makeMedia(path, recipe);
}

}  // namespace test_media
