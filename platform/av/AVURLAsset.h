// AVURLAsset: the asset of a local media file (MP4, M4A, MOV, WebM, Matroska),
// read when it is made.
//
//   auto asset = make<AVURLAsset>(NSURL::fileURLWithPath(path).get(), nullptr);
//   auto audio = asset->tracksWithMediaType(AVMediaTypeAudio);
//   if (audio->count() == 0) NSLog("%@", asset->loadError().get());
//
// A file that cannot be read (missing, no media, cut short, or a URL that names no
// local file) gives an asset without tracks whose loadError says why. Options are
// accepted and ignored: none are known. The URL carries a device path.
//
// Thread-safety: immutable once made; any thread.
#pragma once

#include "av/AVAsset.h"
#include "foundation/NSURL.h"

class NSDictionary;

class AVURLAsset : public AVAsset {
  RT_DECLARE_CLASS(AVURLAsset, AVAsset)
 public:
  AVURLAsset(NSURL* url, NSDictionary* options);

  Ref<NSURL> URL() { return msg<NSURL*>(this, "URL"); }
  /// Why the file gave no tracks; nil when it was read.
  Ref<NSError> loadError() { return msg<NSError*>(this, "loadError"); }

  /// Every audio and video track, whole, in track order.
  bool makeExportPlan(av::bridge::ExportPlan& plan, Ref<NSError>* error) const override;

 private:
  void load();
  Ref<NSURL> URLImpl() const { return url_; }
  Ref<NSError> loadErrorImpl() const { return loadError_; }

  Ref<NSURL> url_;
  Ref<NSError> loadError_;
};
