/*
 * Answers the registered messages from tracks_, which subclasses fill, and refuses export unless a
 * subclass overrides makeExportPlan.
 */
#include "av/AVAsset.h"

#include "av/AVError.h"
#include "av/detail/ErrorBridge.h"
#include "foundation/FileErrors.h"
#include "foundation/NSArray.h"
#include "foundation/NSString.h"

RT_DEFINE_CLASS(AVAsset) {
  b.method<&AVAsset::tracksImpl>("tracks");
  b.method<&AVAsset::tracksWithMediaTypeImpl>("tracksWithMediaType:");
  b.method<&AVAsset::durationImpl>("duration");
}

bool AVAsset::makeExportPlan(av::bridge::ExportPlan&, Ref<NSError>* error) const {
  return fdn::fail(error, av::bridge::avError(AVErrorInvalidExportSetup, "this kind of asset cannot be exported"));
}

Ref<NSArray> AVAsset::tracksImpl() const {
  // Copies the references into a new array, so later changes to tracks_ do not reach it, though
  // the track objects are shared.
  std::vector<Ref<NSObject>> items(tracks_.begin(), tracks_.end());
  return make<NSArray>(std::move(items));
}

Ref<NSArray> AVAsset::tracksWithMediaTypeImpl(NSString* mediaType) const {
  std::vector<Ref<NSObject>> items;
  for (const auto& track : tracks_)
    if (track->hasMediaType(mediaType)) items.emplace_back(track);
  return make<NSArray>(std::move(items));
}

CMTime AVAsset::durationImpl() const {
  // The latest end counts, not the sum: tracks covering 0-5 s and 2-9 s give 9 s; no tracks give
  // zero.
  CMTime longest = kCMTimeZero;
  for (const auto& track : tracks_) longest = CMTimeMaximum(longest, CMTimeRangeGetEnd(track->timeRange()));
  return longest;
}
