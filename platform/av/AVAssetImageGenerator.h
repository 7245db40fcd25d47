// AVAssetImageGenerator: pictures of a file-based asset's video at given
// times, for posters and thumbnails.
//
//   auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
//   generator->setMaximumSize(780, 440);                       // pixels; 0: no bound
//   Ref<NSError> error;
//   auto picture = generator->copyPictureAtTime(CMTimeMake(1, 1), nullptr, &error);
//   if (!picture) NSLog("%@", error.get());
//
// The picture is the frame on show at the time (av/engine/FrameDecoder.h), in
// straight RGBA pixels, scaled down to fit the maximum size keeping its
// proportions. An asset that is not a local file, has no video or a video
// that cannot be decoded gives no picture and an AVFoundationErrorDomain error.
//
// Thread-safety: a generator belongs to one thread at a time; decoding blocks,
// so run it off the main thread.
#pragma once

#include <optional>

#include "av/AVURLAsset.h"
#include "av/CoreMedia.h"
#include "av/engine/FrameDecoder.h"

class AVAssetImageGenerator : public NSObject {
  RT_DECLARE_CLASS(AVAssetImageGenerator, NSObject)
 public:
  AVAssetImageGenerator() = default;
  explicit AVAssetImageGenerator(AVURLAsset* asset) : asset_(asset) {}
  static Ref<AVAssetImageGenerator> assetImageGeneratorWithAsset(AVURLAsset* asset);

  void setMaximumSize(int width, int height) {
    maxWidth_ = width;
    maxHeight_ = height;
  }
  // The picture at `time`; `actual` (if given) gets when its frame starts.
  std::optional<av::VideoPicture> copyPictureAtTime(CMTime time, CMTime* actual, Ref<NSError>* error);

 private:
  Ref<AVURLAsset> asset_;
  int maxWidth_ = 0;
  int maxHeight_ = 0;
};
