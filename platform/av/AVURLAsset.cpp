/*
 * Reads a media file while the asset is being constructed and keeps either its tracks or the
 * reason there are none. load turns the URL's device path into a host path, probes that file and
 * makes a track for each sound or picture stream. makeExportPlan works from those stored tracks
 * without probing again, and passes on the stored error if loading failed.
 */
#include "av/AVURLAsset.h"

#include "av/AVError.h"
#include "av/AVMediaFormat.h"
#include "av/detail/ErrorBridge.h"
#include "av/detail/ExportPlan.h"
#include "av/detail/TimeBridge.h"
#include "av/engine/MediaProbe.h"
#include "foundation/FileErrors.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/core/DevicePath.h"

RT_DEFINE_CLASS(AVURLAsset) {
  b.method<&AVURLAsset::URLImpl>("URL");
  b.method<&AVURLAsset::loadErrorImpl>("loadError");
}

namespace {

// Whatever is not video becomes audio, which is right only because load drops tracks of kind Other
// before it calls this.
NSString* mediaTypeOf(av::TrackKind kind) {
  return kind == av::TrackKind::Video ? AVMediaTypeVideo : AVMediaTypeAudio;
}

}  // namespace

AVURLAsset::AVURLAsset(NSURL* url, NSDictionary*) : url_(url) { load(); }

void AVURLAsset::load() {
  if (!url_ || !url_->isFileURL()) {
    loadError_ = av::bridge::avError(AVErrorSourceFileNotFound,
                                     "not a local file: " + (url_ ? url_->text() : std::string("(no URL)")));
    return;
  }
  const std::string device = url_->pathText();
  const std::string host = fdn::toHost(device);
  auto info = av::MediaProbe::open(host);
  if (!info) {
    // The probe was given only the host path, so this pair lets its message show the device path.
    loadError_ = av::bridge::toNSError(info.error(), {{host, device}});
    return;
  }
  for (const av::TrackInfo& t : info->tracks) {
    // Only sound and picture tracks are tracks to the platform's callers.
    if (t.kind == av::TrackKind::Other) continue;
    const CMTimeRange range{kCMTimeZero, av::bridge::fromEngineTime(t.duration)};
    AVAssetTrack::Source source{host, device, t.index, t.codecName};
    // IDs are the index plus one, because 0 means no track. Skipped tracks leave gaps: index 2
    // gets ID 3 even if index 1 was dropped.
    tracks_.push_back(make<AVAssetTrack>(mediaTypeOf(t.kind), t.index + 1, range, std::move(source)));
  }
}

bool AVURLAsset::makeExportPlan(av::bridge::ExportPlan& plan, Ref<NSError>* error) const {
  // Must come before the next test: a failed load also leaves tracks_ empty, and url_ may then be
  // null.
  if (loadError_) return fdn::fail(error, loadError_);
  if (tracks_.empty())
    return fdn::fail(error, av::bridge::avError(AVErrorInvalidExportSetup, url_->pathText() + " has no tracks to export"));
  for (const auto& track : tracks_) {
    const AVAssetTrack::Source* s = track->source();
    plan.tracks.push_back(av::TrackPlan{{av::Segment{s->hostPath, s->index}}});
    plan.names.emplace_back(s->hostPath, s->devicePath);
  }
  return true;
}
