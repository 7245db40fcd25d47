/*
 * Turns a set of tracks, filled segment by segment by their callers, into a plan the export engine
 * can run. addMutableTrackImpl settles the ID before it makes a track and turns down a preferred
 * ID that is taken. makeExportPlan later walks the same tracks, converts platform times to engine
 * times, and notes which device path each host path stands for.
 */
#include "av/AVMutableComposition.h"

#include <algorithm>

#include "av/AVError.h"
#include "av/detail/ErrorBridge.h"
#include "av/detail/ExportPlan.h"
#include "av/detail/TimeBridge.h"
#include "foundation/NSString.h"

RT_DEFINE_CLASS(AVMutableComposition) {
  b.method<&AVMutableComposition::addMutableTrackImpl>("addMutableTrackWithMediaType:preferredTrackID:");
}

namespace {

av::Segment engineSegment(const AVMutableCompositionTrack::Segment& s) {
  using av::bridge::toEngineTime;
  // An infinite duration makes the engine read until the source track runs out, instead of
  // stopping at a computed end.
  const av::Time duration = s.toSourceEnd ? av::Time::infinity() : toEngineTime(s.sourceRange.duration);
  return av::Segment{s.source.hostPath, s.source.index, av::TimeRange{toEngineTime(s.sourceRange.start), duration},
                     toEngineTime(s.at)};
}

}  // namespace

Ref<AVMutableComposition> AVMutableComposition::composition() { return make<AVMutableComposition>(); }

bool AVMutableComposition::idInUse(CMPersistentTrackID id) const {
  return std::any_of(tracks_.begin(), tracks_.end(), [&](const auto& t) { return t->trackID() == id; });
}

Ref<AVMutableCompositionTrack> AVMutableComposition::addMutableTrackImpl(NSString* mediaType,
                                                                         CMPersistentTrackID preferredTrackID) {
  if (!mediaType || preferredTrackID < 0) return nullptr;
  CMPersistentTrackID id = preferredTrackID;
  if (id == kCMPersistentTrackID_Invalid) {
    id = 1;
    // Takes one more than the highest ID present and does not fill gaps: with tracks 1 and 5 the
    // new one gets 6.
    for (const auto& t : tracks_) id = std::max(id, t->trackID() + 1);
  } else if (idInUse(id)) {
    return nullptr;
  }
  auto track = make<AVMutableCompositionTrack>(mediaType, id);
  tracks_.emplace_back(track);
  return track;
}

bool AVMutableComposition::makeExportPlan(av::bridge::ExportPlan& plan, Ref<NSError>* error) const {
  for (const auto& t : tracks_) {
    auto* track = kindCast<AVMutableCompositionTrack>(t.get());
    // An empty track would give the engine a plan without segments, so it is passed over; a
    // composition of only such tracks fails below like one with no tracks.
    if (!track || track->segments().empty()) continue;
    av::TrackPlan out;
    for (const auto& s : track->segments()) {
      out.segments.push_back(engineSegment(s));
      plan.names.emplace_back(s.source.hostPath, s.source.devicePath);
    }
    plan.tracks.push_back(std::move(out));
  }
  if (plan.tracks.empty())
    return fdn::fail(error, av::bridge::avError(AVErrorInvalidExportSetup, "the composition holds no media to export"));
  return true;
}
