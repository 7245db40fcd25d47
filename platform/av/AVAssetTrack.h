// AVAssetTrack: one track of an asset, of one media type (AVMediaTypeAudio,
// AVMediaTypeVideo, or the four-letter type of anything else), with its identifier
// and the span of the asset's timeline it covers.
//
//   auto tracks = asset->tracksWithMediaType(AVMediaTypeAudio);
//   auto first = refCast<AVAssetTrack>(tracks->firstObject());
//   double seconds = CMTimeGetSeconds(first->timeRange().duration);
//
// A track of a file-based asset also knows where its samples are (source()); a
// track of a composition has no single source and answers null.
//
// Thread-safety: a file track is immutable, any thread. Composition tracks are
// the composition's (see AVMutableComposition.h).
#pragma once

#include <string>

#include "av/CoreMedia.h"
#include "foundation/NSString.h"
#include "runtime/ClassDef.h"

class AVAssetTrack : public NSObject {
  RT_DECLARE_CLASS(AVAssetTrack, NSObject)
 public:
  /// Where a file track's samples are.
  struct Source {
    /// The file on the host, as the media engine opens it.
    std::string hostPath;
    /// The same file as a device path, for messages.
    std::string devicePath;
    /// The track's position within the file.
    int index = 0;
    /// The codec's short name ("h264", "aac", ...).
    std::string codecName;
  };

  AVAssetTrack(NSString* mediaType, CMPersistentTrackID trackID, CMTimeRange timeRange, Source source);

  Ref<NSString> mediaType() { return msg<NSString*>(this, "mediaType"); }
  CMPersistentTrackID trackID() { return msg<CMPersistentTrackID>(this, "trackID"); }
  CMTimeRange timeRange() { return msg<CMTimeRange>(this, "timeRange"); }

  /// Whether the track is of `type`.
  bool hasMediaType(NSString* type) const;
  /// The media type's text ("soun", "vide", ...).
  const std::string& mediaTypeText() const;
  /// Where the samples are; null for a composition track.
  const Source* source() const { return hasSource_ ? &source_ : nullptr; }

 protected:
  /// For tracks without a single source file (composition tracks).
  AVAssetTrack(NSString* mediaType, CMPersistentTrackID trackID);
  /// What timeRange answers; a composition track works it out from its segments.
  virtual CMTimeRange currentTimeRange() const { return timeRange_; }

 private:
  Ref<NSString> mediaTypeImpl() const { return mediaType_; }
  CMPersistentTrackID trackIDImpl() const { return trackID_; }
  CMTimeRange timeRangeImpl() const { return currentTimeRange(); }

  Ref<NSString> mediaType_;
  CMPersistentTrackID trackID_;
  CMTimeRange timeRange_ = kCMTimeRangeZero;
  Source source_;
  bool hasSource_ = false;
};
