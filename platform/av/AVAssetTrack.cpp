/*
 * Keeps a track's type, identifier and span; the constructor chosen fixes whether source() answers
 * or gives null.
 */
#include "av/AVAssetTrack.h"

#include "foundation/NSString.h"

RT_DEFINE_CLASS(AVAssetTrack) {
  b.method<&AVAssetTrack::mediaTypeImpl>("mediaType");
  b.method<&AVAssetTrack::trackIDImpl>("trackID");
  b.method<&AVAssetTrack::timeRangeImpl>("timeRange");
}

namespace {

// A null type still yields a string, so the methods below can use mediaType_ unchecked.
Ref<NSString> copyOfMediaType(NSString* s) { return s ? ns(s->str()) : ns(""); }

}  // namespace

AVAssetTrack::AVAssetTrack(NSString* mediaType, CMPersistentTrackID trackID, CMTimeRange timeRange, Source source)
    : mediaType_(copyOfMediaType(mediaType)), trackID_(trackID), timeRange_(timeRange), source_(std::move(source)),
      hasSource_(true) {}

// timeRange_ stays zero here, so a subclass must override currentTimeRange to report its span.
AVAssetTrack::AVAssetTrack(NSString* mediaType, CMPersistentTrackID trackID)
    : mediaType_(copyOfMediaType(mediaType)), trackID_(trackID) {}

bool AVAssetTrack::hasMediaType(NSString* type) const { return type && mediaType_->isEqualToString(type); }

const std::string& AVAssetTrack::mediaTypeText() const { return mediaType_->str(); }
