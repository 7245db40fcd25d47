// AVAsset: timed media made of tracks. A file-based asset is an AVURLAsset; an
// edited one is an AVMutableComposition. Both give their tracks in track order.
//
//   auto video = refCast<AVAssetTrack>(asset->tracksWithMediaType(AVMediaTypeVideo)->firstObject());
//   if (!video) ...;   // the asset has no picture track
//
// Thread-safety: a file-based asset is immutable once made, any thread; a
// composition belongs to one thread at a time.
#pragma once

#include <vector>

#include "av/AVAssetTrack.h"
#include "av/CoreMedia.h"
#include "foundation/NSArray.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "runtime/ClassDef.h"

namespace av::bridge {
struct ExportPlan;
}

class AVAsset : public NSObject {
  RT_DECLARE_CLASS(AVAsset, NSObject)
 public:
  AVAsset() = default;

  /// Every track, in track order (an NSArray of AVAssetTrack).
  Ref<NSArray> tracks() { return msg<NSArray*>(this, "tracks"); }
  /// The tracks of one media type, in track order; empty when there are none.
  Ref<NSArray> tracksWithMediaType(NSString* mediaType) {
    return msg<NSArray*>(this, "tracksWithMediaType:", mediaType);
  }
  /// Where the last track ends.
  CMTime duration() { return msg<CMTime>(this, "duration"); }

  /// What an export of the asset writes, for the export session. Fills `plan`,
  /// or says why the asset cannot be exported.
  virtual bool makeExportPlan(av::bridge::ExportPlan& plan, Ref<NSError>* error) const;

 protected:
  /// The asset's tracks, in order; subclasses fill it.
  std::vector<Ref<AVAssetTrack>> tracks_;

 private:
  Ref<NSArray> tracksImpl() const;
  Ref<NSArray> tracksWithMediaTypeImpl(NSString* mediaType) const;
  CMTime durationImpl() const;
};
