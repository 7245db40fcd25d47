// VideoAudioComposition: merges the video track of one local file and the audio
// track of another into one MPEG-4 file in the app's Documents folder, reporting
// the export's progress a hundred times a second.
//
//   auto merger = make<VideoAudioComposition>();
//   merger->setCompositionName(ns("merged.mp4"));
//   merger->setProgressBlock(block<void(float)>([](float p) { show(p); }).get());
//   merger->setFailureBlock(block<void(NSError*)>([](NSError* e) { tell(e); }).get());
//   merger->compositionVideoUrl(videoURL, range, audioURL, range,
//                               block<void(NSURL*)>([](NSURL* merged) { save(merged); }).get());
//   // the caller may drop `merger` now: it keeps itself alive while it works
//
// One merger serves one merge; asking it for a second one fails once the first
// has ended, and is only logged ("exporter busy: ...") while the first runs, so
// that the running merge's failure block hears nothing of it. The composition
// gets an audio track first, then a video track, each holding its range of the
// first track of that kind in its file, at time zero. While the export runs, a repeating 0.01 s timer holds the merger
// and feeds progressBlock; it stops once the export has completed, failed or been
// cancelled (or its progress has reached 1.0). The export's completion holds the
// merger, the success block and the output path until it has run. With both done
// the merger is released.
//
// Outcomes: the success block once, on the main queue, with the file URL of the
// Documents folder joined with compositionName; or the failure block once, on the
// main queue, with an error: a failed export (an existing file at the output path
// among the causes: the exporter never overwrites), a cancelled one (cancelMerge),
// and, before any export starts, a missing compositionName, a file without the
// needed track or an insertion that fails. Both blocks are optional. The exporter's
// end is also logged: "exporter Completed", "exporter Failed<error>", ...
//
// Thread-safety: configure and start the merger on a thread whose run loop runs
// (the main thread): the timer, and with it progressBlock, runs there. The
// accessors are plain and unsynchronised.
#pragma once

#include "av/AVAsset.h"
#include "av/AVAssetExportSession.h"
#include "av/CoreMedia.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "foundation/NSURL.h"
#include "runtime/Block.h"
#include "runtime/ClassDef.h"

/// The domain of the failures found before an export starts.
inline constexpr const char* VideoAudioCompositionErrorDomain = "VideoAudioCompositionErrorDomain";
enum : long {
  /// compositionName is not set (or empty).
  VideoAudioCompositionErrorNoName = 1,
  /// A file has no track of the kind taken from it.
  VideoAudioCompositionErrorNoTrack = 2,
  /// A range could not be inserted into the composition.
  VideoAudioCompositionErrorInsertion = 3,
  /// The merger was asked for a second merge.
  VideoAudioCompositionErrorInUse = 4,
};

class VideoAudioComposition : public NSObject {
  RT_DECLARE_CLASS(VideoAudioComposition, NSObject)
 public:
  using ProgressBlock = Block<void(float)>;
  using SuccessBlock = Block<void(NSURL*)>;
  using FailureBlock = Block<void(NSError*)>;

  VideoAudioComposition() = default;

  Ref<ProgressBlock> progressBlock() { return msg<ProgressBlock*>(this, "progressBlock"); }
  void setProgressBlock(ProgressBlock* block) { msg<void>(this, "setProgressBlock:", block); }
  Ref<NSString> compositionName() { return msg<NSString*>(this, "compositionName"); }
  void setCompositionName(NSString* name) { msg<void>(this, "setCompositionName:", name); }
  Ref<AVAssetExportSession> assetExport() { return msg<AVAssetExportSession*>(this, "assetExport"); }
  void setAssetExport(AVAssetExportSession* session) { msg<void>(this, "setAssetExport:", session); }
  Ref<NSTimer> exportProgressTimer() { return msg<NSTimer*>(this, "exportProgressTimer"); }
  void setExportProgressTimer(NSTimer* timer) { msg<void>(this, "setExportProgressTimer:", timer); }
  Ref<FailureBlock> failureBlock() { return msg<FailureBlock*>(this, "failureBlock"); }
  void setFailureBlock(FailureBlock* block) { msg<void>(this, "setFailureBlock:", block); }

  /// Builds the composition and starts its export; returns once it has started
  /// (or has failed before starting).
  void compositionVideoUrl(NSURL* videoUrl, CMTimeRange videoTimeRange, NSURL* audioUrl, CMTimeRange audioTimeRange,
                           SuccessBlock* success) {
    msg<void>(this, "compositionVideoUrl:videoTimeRange:audioUrl:audioTimeRange:success:", videoUrl, videoTimeRange,
              audioUrl, audioTimeRange, success);
  }
  /// Sets up the exporter of `asset` to `storePath`, schedules the progress timer
  /// and starts the export. Called by the merge itself.
  void composition(AVAsset* asset, NSString* storePath, SuccessBlock* success) {
    msg<void>(this, "composition:storePath:success:", asset, storePath, success);
  }
  /// The timer's handler: reports the progress, stops the timer once the export is over.
  void updateExportDisplay() { msg<void>(this, "updateExportDisplay"); }
  /// Cancels the running export; the failure block then reports the cancel.
  void cancelMerge() { msg<void>(this, "cancelMerge"); }

 private:
  Ref<ProgressBlock> progressBlockImpl() const { return _progressBlock; }
  void setProgressBlockImpl(ProgressBlock* block) { _progressBlock = block; }
  Ref<NSString> compositionNameImpl() const { return _compositionName; }
  void setCompositionNameImpl(NSString* name);
  Ref<AVAssetExportSession> assetExportImpl() const { return _assetExport; }
  void setAssetExportImpl(AVAssetExportSession* session) { _assetExport = session; }
  Ref<NSTimer> exportProgressTimerImpl() const { return _exportProgressTimer; }
  void setExportProgressTimerImpl(NSTimer* timer) { _exportProgressTimer = timer; }
  Ref<FailureBlock> failureBlockImpl() const { return _failureBlock; }
  void setFailureBlockImpl(FailureBlock* block) { _failureBlock = block; }

  void compositionVideoUrlImpl(NSURL* videoUrl, CMTimeRange videoTimeRange, NSURL* audioUrl,
                               CMTimeRange audioTimeRange, SuccessBlock* success);
  void compositionImpl(AVAsset* asset, NSString* storePath, SuccessBlock* success);
  void updateExportDisplayImpl();
  void cancelMergeImpl();

  void exportDidEnd(Ref<SuccessBlock> success, Ref<NSString> path);
  void fail(Ref<NSError> error);

  // Blocks are immutable, so "copied when set" is a retain.
  Ref<ProgressBlock> _progressBlock;
  Ref<NSString> _compositionName;
  Ref<AVAssetExportSession> _assetExport;
  Ref<NSTimer> _exportProgressTimer;
  Ref<FailureBlock> _failureBlock;
};
