// Makes small, real media files for tests and the demo, with libavcodec's encoders:
// a moving test picture and a sine tone, muxed by libavformat.
//
//   test_media::MediaRecipe recipe;
//   recipe.container = test_media::Container::WebM;
//   recipe.video = test_media::VideoRecipe{test_media::VideoCodec::VP9, 320, 240, 25};
//   recipe.audio = test_media::AudioRecipe{test_media::AudioCodec::Opus, 48000};
//   av::Status made = test_media::makeMedia("/tmp/clip.webm", recipe);
//
// Encodes are tuned for speed (fastest presets, a key frame every second), so a
// test can make its files at run time; with TEST_MEDIA_CACHE set, a recipe is
// encoded once and its file copied after that (MediaCache.h). The picture changes every frame and the tone
// is continuous, so no two samples are alike.
//
// Thread-safety: any thread; calls share nothing.
#pragma once

#include <optional>
#include <string>

#include "av/engine/Error.h"

namespace test_media {

enum class VideoCodec { H264, HEVC, VP9, AV1 };
enum class AudioCodec { AAC, Opus, MP3, FLAC, PCM };
enum class Container { MP4, M4A, MOV, WebM, Matroska };

const char* containerName(Container c);
const char* videoCodecName(VideoCodec c);
const char* audioCodecName(AudioCodec c);

struct VideoRecipe {
  VideoCodec codec = VideoCodec::H264;
  int width = 320;
  int height = 240;
  int fps = 25;
  /// B-frames between references (H.264/HEVC only); 0 keeps decode order = display order.
  int bFrames = 0;
};

struct AudioRecipe {
  AudioCodec codec = AudioCodec::AAC;
  int sampleRate = 44100;
  int channels = 2;
};

struct MediaRecipe {
  Container container = Container::MP4;
  double seconds = 2.0;
  /// Video first, then audio, when both are given.
  std::optional<VideoRecipe> video;
  std::optional<AudioRecipe> audio;
};

/// Writes `path` (replacing it) as described.
av::Status makeMedia(const std::string& path, const MediaRecipe& recipe);

struct VideoOptions {
  VideoCodec codec = VideoCodec::H264;
  Container container = Container::MP4;
  int width = 320;
  int height = 240;
  double seconds = 2.0;
  int fps = 25;
  int bFrames = 0;
};

struct AudioOptions {
  AudioCodec codec = AudioCodec::AAC;
  Container container = Container::M4A;
  double seconds = 2.0;
  int sampleRate = 44100;
};

/// A file with one video track.
av::Status makeVideo(const std::string& path, const VideoOptions& options);
/// A file with one audio track.
av::Status makeAudio(const std::string& path, const AudioOptions& options);

}  // namespace test_media
