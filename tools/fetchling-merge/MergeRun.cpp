/*
 * Drives one asynchronous merge to its end on the main run loop. The merger's callbacks write into
 * a Report on the stack of runMerge, which turns the loop until that report is done. It then drops
 * its own reference, waits a short while for the merger and its export session to go, and turns
 * the report into a Status.
 */
#include "MergeRun.h"

#include "VideoAudioComposition/VideoAudioComposition.h"
#include "av/AVURLAsset.h"
#include "foundation/NSNumber.h"
#include "foundation/RunLoop.h"

namespace merge_tool {
namespace {

// Long enough for any file; the loop ends as soon as the merge reports.
constexpr double kMergeTimeoutSeconds = 24 * 3600;
// Time for the progress timer's last tick and the exporter's thread to let go.
constexpr double kSettleSeconds = 10;

struct Report {
  bool done = false;
  std::string failure;
};

// An unknown length comes out as 0: NaN fails the comparison too. mergeSeconds then makes it a
// range of 1 second.
double videoSeconds(NSURL* video) {
  auto asset = make<AVURLAsset>(video, nullptr);
  const double seconds = CMTimeGetSeconds(asset->duration());
  return seconds > 0 ? seconds : 0;
}

Ref<VideoAudioComposition> makeMerger(const MergeJob& job, Report* report,
                                      const std::function<void(float)>& onProgress) {
  auto merger = make<VideoAudioComposition>();
  merger->setCompositionName(ns(job.compositionName));
  merger->setProgressBlock(block<void(float)>([onProgress](float p) {
    if (onProgress) onProgress(p);
  }).get());
  merger->setFailureBlock(block<void(NSError*)>([report](NSError* error) {
    // A null error still gets a text, since runMerge takes an empty failure for success.
    report->done = true;
    report->failure = error ? error->text() : "the merge failed";
  }).get());
  return merger;
}

}  // namespace

// 12.9 gives 12 + 1 = 13, and 12.0 gives 13 as well. Adding 1LL widens the sum, so the largest int
// does not overflow.
long long mergeSeconds(double mediaSeconds) {
  return NSNumber::numberWithDouble(mediaSeconds)->intValue() + 1LL;
}

fdn::Status runMerge(const MergeJob& job, const std::atomic<bool>& interrupted,
                     const std::function<void(float)>& onProgress) {
  Report report;
  auto video = NSURL::fileURLWithPath(job.videoPath);
  auto audio = NSURL::fileURLWithPath(job.audioPath);
  const double media = job.durationSeconds ? *job.durationSeconds : videoSeconds(video);
  const CMTimeRange range = CMTimeRangeMake(kCMTimeZero, CMTimeMake(mergeSeconds(media), 1));

  auto merger = makeMerger(job, &report, onProgress);
  merger->compositionVideoUrl(video, range, audio, range, block<void(NSURL*)>([&report](NSURL*) {
    report.done = true;
  }).get());
  // Weak references, so that watching for the release does not itself keep either object alive.
  Weak<VideoAudioComposition> mergerGone(merger);
  Weak<AVAssetExportSession> exportGone(merger->assetExport());
  bool cancelled = false;
  NSRunLoop::main()->runUntil([&] {
    // The condition is evaluated repeatedly; the flag limits cancelMerge to one call. The loop
    // still waits for the merger's report afterwards.
    if (interrupted && !cancelled) {
      cancelled = true;
      merger->cancelMerge();
    }
    return report.done;
  }, kMergeTimeoutSeconds);
  merger = nullptr;
  NSRunLoop::main()->runUntil([&] { return !mergerGone.lock() && !exportGone.lock(); }, kSettleSeconds);
  if (!report.done) return fdn::makeError("the merge did not finish");
  // A cancel that came too late leaves the failure empty, and the run counts as merged.
  if (cancelled && !report.failure.empty()) return fdn::makeError("interrupted; nothing was written");
  if (!report.failure.empty()) return fdn::makeError(report.failure);
  return {};
}

}  // namespace merge_tool
