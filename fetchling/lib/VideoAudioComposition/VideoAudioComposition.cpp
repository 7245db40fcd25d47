/*
 * Lays one audio and one video track into a composition and exports it to a file, once per object.
 * A merge passes through three steps: the inputs are checked and the tracks inserted, the exporter
 * and a repeating timer are set up, and the export's completion picks the success or failure
 * block. The exporter kept in _assetExport ties these together: the timer reads progress from it,
 * the completion reads its status, a cancel goes to it, and its presence marks the object as used.
 * Callers reach the code through selectors registered here by name.
 */
#include "VideoAudioComposition/VideoAudioComposition.h"

#include "av/AVMediaFormat.h"
#include "av/AVMutableComposition.h"
#include "av/AVURLAsset.h"
#include "foundation/Description.h"
#include "foundation/Dispatch.h"
#include "foundation/NSArray.h"
#include "foundation/NSLog.h"
#include "foundation/NSPathUtilities.h"

// The accessors and calls in the header send these selectors as strings, which lead to the Impl
// methods. A name changed on one side must change on the other too, as the compiler does not
// compare them.
RT_DEFINE_CLASS(VideoAudioComposition) {
  b.ivar<&VideoAudioComposition::_progressBlock>("_progressBlock");
  b.ivar<&VideoAudioComposition::_compositionName>("_compositionName");
  b.ivar<&VideoAudioComposition::_assetExport>("_assetExport");
  b.ivar<&VideoAudioComposition::_exportProgressTimer>("_exportProgressTimer");
  b.ivar<&VideoAudioComposition::_failureBlock>("_failureBlock");
  // The keys follow the Objective-C property attributes: T is the type, C copy, & retain, N
  // nonatomic and V the backing variable.
  b.property("progressBlock", {{"T", "@?"}, {"C", ""}, {"N", ""}, {"V", "_progressBlock"}});
  b.property("compositionName", {{"T", "@\"NSString\""}, {"C", ""}, {"N", ""}, {"V", "_compositionName"}});
  b.property("assetExport", {{"T", "@\"AVAssetExportSession\""}, {"&", ""}, {"N", ""}, {"V", "_assetExport"}});
  b.property("exportProgressTimer", {{"T", "@\"NSTimer\""}, {"&", ""}, {"N", ""}, {"V", "_exportProgressTimer"}});
  b.property("failureBlock", {{"T", "@?"}, {"C", ""}, {"N", ""}, {"V", "_failureBlock"}});
  b.method<&VideoAudioComposition::progressBlockImpl>("progressBlock");
  b.method<&VideoAudioComposition::setProgressBlockImpl>("setProgressBlock:");
  b.method<&VideoAudioComposition::compositionNameImpl>("compositionName");
  b.method<&VideoAudioComposition::setCompositionNameImpl>("setCompositionName:");
  b.method<&VideoAudioComposition::assetExportImpl>("assetExport");
  b.method<&VideoAudioComposition::setAssetExportImpl>("setAssetExport:");
  b.method<&VideoAudioComposition::exportProgressTimerImpl>("exportProgressTimer");
  b.method<&VideoAudioComposition::setExportProgressTimerImpl>("setExportProgressTimer:");
  b.method<&VideoAudioComposition::failureBlockImpl>("failureBlock");
  b.method<&VideoAudioComposition::setFailureBlockImpl>("setFailureBlock:");
  b.method<&VideoAudioComposition::compositionVideoUrlImpl>(
      "compositionVideoUrl:videoTimeRange:audioUrl:audioTimeRange:success:");
  b.method<&VideoAudioComposition::compositionImpl>("composition:storePath:success:");
  b.method<&VideoAudioComposition::updateExportDisplayImpl>("updateExportDisplay");
  b.method<&VideoAudioComposition::cancelMergeImpl>("cancelMerge");
}

namespace {

constexpr double kTickSeconds = 0.01;

Ref<NSError> mergeError(long code, const std::string& text) {
  return NSError::errorWithDomain(VideoAudioCompositionErrorDomain, code, text);
}

// Takes the first track of `type` from the file at `url` and lays `range` of it at
// time zero of `into`; the error says what stood in the way.
Ref<NSError> insertFirstTrack(AVMutableCompositionTrack* into, AVURLAsset* asset, NSString* type,
                              const char* kind, CMTimeRange range) {
  const std::string file = textOf(asset->URL() ? asset->URL()->path() : nullptr);
  auto source = kindCast<AVAssetTrack>(asset->tracksWithMediaType(type)->firstObject());
  if (!source) {
    std::string why = std::string("no ") + kind + " track in " + file;
    // A file that could not be loaded also shows no tracks, so its load error is added to tell the
    // two cases apart.
    if (auto loadError = asset->loadError()) why += " (" + loadError->text() + ")";
    return mergeError(VideoAudioCompositionErrorNoTrack, why);
  }
  Ref<NSError> error;
  // Both kinds are placed at time zero, so the starts of the two ranges play together even when
  // they lie at different times in their files.
  if (!into->insertTimeRange(range, source, kCMTimeZero, &error))
    return mergeError(VideoAudioCompositionErrorInsertion,
                      std::string("cannot take the ") + kind + " of " + file + ": " + (error ? error->text() : "unknown"));
  return nullptr;
}

}  // namespace

// Keeps a fresh string, so a later change to the caller's object does not alter the output name.
void VideoAudioComposition::setCompositionNameImpl(NSString* name) {
  _compositionName = name ? ns(name->str()) : nullptr;
}

void VideoAudioComposition::compositionVideoUrlImpl(NSURL* videoUrl, CMTimeRange videoTimeRange, NSURL* audioUrl,
                                                    CMTimeRange audioTimeRange, SuccessBlock* success) {
  // Nothing here clears the exporter after a merge, so a set one means this object has already
  // started an export.
  if (auto running = assetExport()) {
    // The failure block belongs to the merge under way: a refusal reported
    // there would read as that merge's failure, and its caller would give up a
    // good merge. The refusal is logged instead.
    if (running->status() <= AVAssetExportSessionStatusExporting) {
      // Unknown, Waiting and Exporting are 0, 1 and 2, and the ended statuses come after them, so
      // the comparison above covers an export that is set up but not yet over.
      NSLog("exporter busy: a second merge was refused while this merger merges");
      return;
    }
    // The earlier export has ended, so the failure block can take this refusal.
    return fail(mergeError(VideoAudioCompositionErrorInUse, "this merger has merged already; one merger serves one merge"));
  }
  auto name = compositionName();
  if (!name || name->str().empty())
    return fail(mergeError(VideoAudioCompositionErrorNoName, "no compositionName set: the merged file needs a name"));
  auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, YES);
  auto documents = kindCast<NSString>(folders->lastObject());
  auto outputPath = msg<NSString*>(documents, "stringByAppendingPathComponent:", name);

  auto composition = AVMutableComposition::composition();
  // The invalid track ID asks the composition to choose an unused one for each track.
  auto audioTrack = composition->addMutableTrackWithMediaType(AVMediaTypeAudio, kCMPersistentTrackID_Invalid);
  auto videoTrack = composition->addMutableTrackWithMediaType(AVMediaTypeVideo, kCMPersistentTrackID_Invalid);
  auto audioAsset = make<AVURLAsset>(audioUrl, nullptr);
  auto videoAsset = make<AVURLAsset>(videoUrl, nullptr);
  // A failure in either insertion returns before an exporter is set, so the same object can be
  // asked again.
  if (auto error = insertFirstTrack(audioTrack, audioAsset, AVMediaTypeAudio, "audio", audioTimeRange))
    return fail(error);
  if (auto error = insertFirstTrack(videoTrack, videoAsset, AVMediaTypeVideo, "video", videoTimeRange))
    return fail(error);
  // The local variable named composition hides the method, hence the explicit this.
  this->composition(composition, outputPath, success);
}

void VideoAudioComposition::compositionImpl(AVAsset* asset, NSString* storePath, SuccessBlock* success) {
  auto session = make<AVAssetExportSession>(asset, AVAssetExportPresetHighestQuality);
  // Set before the timer and the export start, since the tick handler and exportDidEnd both fetch
  // the exporter from here.
  setAssetExport(session);
  session->setOutputFileType(AVFileTypeMPEG4);
  session->setOutputURL(NSURL::fileURLWithPath(storePath));
  // Has the file laid out so that a player can begin before all of it has been received.
  session->setShouldOptimizeForNetworkUse(true);
  // Before the export starts, so that the first report comes one tick later.
  setExportProgressTimer(
      NSTimer::scheduledTimerWithTimeInterval(kTickSeconds, this, sel("updateExportDisplay"), nullptr, true));
  Ref<VideoAudioComposition> self(this);
  Ref<SuccessBlock> onSuccess(success);
  // A copy of its own, since the completion uses the path after this call has returned.
  Ref<NSString> path = storePath ? ns(storePath->str()) : nullptr;
  session->exportAsynchronouslyWithCompletionHandler(
      block([self, onSuccess, path] { self->exportDidEnd(onSuccess, path); }).get());
}

// On the exporter's queue, once.
void VideoAudioComposition::exportDidEnd(Ref<SuccessBlock> success, Ref<NSString> path) {
  auto exporter = assetExport();
  // Only Completed, Failed and Cancelled lead to a block; the remaining statuses are at most
  // logged.
  switch (exporter->status()) {
    case AVAssetExportSessionStatusUnknown: NSLog("exporter Unknow"); break;
    case AVAssetExportSessionStatusWaiting: NSLog("exporter Waiting"); break;
    case AVAssetExportSessionStatusExporting: NSLog("exporter Exporting"); break;
    case AVAssetExportSessionStatusCompleted:
      NSLog("exporter Completed");
      // Moves to the main queue, because the completion runs on the exporter's queue. The URL is
      // built from the same path the exporter was given.
      dispatch_async(dispatch_get_main_queue(), [success, path] {
        auto url = NSURL::fileURLWithPath(path);
        callBlock(success.get(), url.get());
      });
      break;
    case AVAssetExportSessionStatusFailed: {
      auto error = exporter->error();
      auto text = ns("exporter Failed" + describe(error));
      NSLog("%@", text.get());
      fail(error);
      break;
    }
    // A cancelMerge ends here, and the exporter's own error goes to the failure block.
    case AVAssetExportSessionStatusCancelled:
      NSLog("exporter Canceled");
      fail(exporter->error());
      break;
    default: break;
  }
}

// Takes the failure block as it is set at this moment, so replacing it later does not redirect
// this error. The call is queued even from the main thread, so a merge started there returns
// before its failure is heard.
void VideoAudioComposition::fail(Ref<NSError> error) {
  auto onFailure = failureBlock();
  if (!onFailure) return;
  dispatch_async(dispatch_get_main_queue(), [onFailure, error] { (*onFailure)(error.get()); });
}

void VideoAudioComposition::updateExportDisplayImpl() {
  auto exporter = assetExport();
  if (!exporter) return;
  // Reported before the check for the end, so the tick that stops the timer still passes on the
  // last progress.
  if (auto report = progressBlock()) (*report)(exporter->progress());
  const long status = exporter->status();
  const bool over = status == AVAssetExportSessionStatusCompleted || status == AVAssetExportSessionStatusFailed ||
                    status == AVAssetExportSessionStatusCancelled;
  // Either sign is enough: an export cancelled at 0.4 stops the timer by its status, and one at
  // 1.0 stops it even while the status still says Exporting.
  if (!over && exporter->progress() < 1.0f) return;
  // The timer keeps us alive for the length of this tick, though stopping it
  // drops its hold on us.
  msg<void>(exportProgressTimer(), "invalidate");
  setExportProgressTimer(nullptr);
}

void VideoAudioComposition::cancelMergeImpl() {
  // Does nothing before an exporter exists. The timer is not touched here: a later tick sees the
  // ended status and stops it.
  if (auto exporter = assetExport()) exporter->cancelExport();
}
