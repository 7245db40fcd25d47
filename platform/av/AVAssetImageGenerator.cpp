/*
 * Decodes one frame from the host file behind an asset, turning failures into NSError values.
 */
#include "av/AVAssetImageGenerator.h"

#include "av/AVError.h"
#include "av/detail/ErrorBridge.h"
#include "foundation/FileErrors.h"
#include "foundation/core/DevicePath.h"

RT_DEFINE_CLASS(AVAssetImageGenerator) {}

Ref<AVAssetImageGenerator> AVAssetImageGenerator::assetImageGeneratorWithAsset(AVURLAsset* asset) {
  return make<AVAssetImageGenerator>(asset);
}

std::optional<av::VideoPicture> AVAssetImageGenerator::copyPictureAtTime(CMTime time, CMTime* actual,
                                                                          Ref<NSError>* error) {
  // A generator made without an asset gets a null URL here and fails like a non-file one.
  Ref<NSURL> url = asset_ ? asset_->URL() : nullptr;
  if (!url || !url->isFileURL()) {
    fdn::fail(error, av::bridge::avError(AVErrorSourceFileNotFound, "no local file to take a picture of"));
    return std::nullopt;
  }
  const std::string device = url->pathText(), host = fdn::toHost(device);
  auto picture = av::decodePictureAt(host, CMTimeGetSeconds(time), maxWidth_, maxHeight_);
  if (!picture) {
    // Pairs both paths so the error can name the device path, not the host's.
    fdn::fail(error, av::bridge::toNSError(picture.error(), {{host, device}}));
    return std::nullopt;
  }
  // Set only on success, in 1/600 s units: 0.5 s becomes 300/600.
  if (actual) *actual = CMTimeMakeWithSeconds(picture->seconds, 600);
  return std::move(*picture);
}
