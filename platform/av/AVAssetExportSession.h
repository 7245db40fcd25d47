// AVAssetExportSession: writes an asset (a composition, or a file-based asset
// whole) into one MPEG-4 file, by copying every sample as it is: nothing is
// decoded or re-encoded, whatever the preset says.
//
//   auto session = make<AVAssetExportSession>(composition.get(), AVAssetExportPresetHighestQuality);
//   session->setOutputFileType(AVFileTypeMPEG4);
//   session->setOutputURL(NSURL::fileURLWithPath(out).get());
//   session->setShouldOptimizeForNetworkUse(true);        // index (moov) ahead of the media
//   session->exportAsynchronouslyWithCompletionHandler(block([session] {
//     if (session->status() == AVAssetExportSessionStatusFailed) NSLog("%@", session->error().get());
//   }).get());
//
// One session runs one export, on a thread of its own (an export may take
// minutes, which must not hold a shared worker); such threads are kept for the
// exports that follow. What it writes is taken from the asset when the export
// starts. The completion handler is called once, on that
// background thread, after status has reached Completed, Failed or Cancelled,
// and is released right after; a second export call does nothing but call its
// handler on a background queue. Status goes Unknown -> Waiting (once started) ->
// Exporting -> one of the three ends.
//
// The output URL must be a file URL (a device path) where nothing exists yet:
// the exporter never overwrites, and an existing file fails the export with
// AVErrorFileAlreadyExists ("file already exists"). A failed or cancelled export
// leaves no file behind. Sources that the MPEG-4 file cannot carry, files cut
// short and files that are no media fail with an error that says so.
//
// Thread-safety: every method may be called from any thread. Set the output
// properties before the export starts; later changes do not reach it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "av/AVAsset.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "runtime/Block.h"
#include "runtime/ClassDef.h"

namespace av {
class Exporter;
struct ExportRequest;
}

using AVAssetExportSessionStatus = long;
enum : long {
  AVAssetExportSessionStatusUnknown = 0,
  AVAssetExportSessionStatusWaiting = 1,
  AVAssetExportSessionStatusExporting = 2,
  AVAssetExportSessionStatusCompleted = 3,
  AVAssetExportSessionStatusFailed = 4,
  AVAssetExportSessionStatusCancelled = 5,
};

class AVAssetExportSession : public NSObject {
  RT_DECLARE_CLASS(AVAssetExportSession, NSObject)
 public:
  using CompletionHandler = Block<void()>;

  AVAssetExportSession(AVAsset* asset, NSString* presetName);
  ~AVAssetExportSession() override;

  Ref<AVAsset> asset() { return msg<AVAsset*>(this, "asset"); }
  Ref<NSString> presetName() { return msg<NSString*>(this, "presetName"); }
  Ref<NSString> outputFileType() { return msg<NSString*>(this, "outputFileType"); }
  void setOutputFileType(NSString* type) { msg<void>(this, "setOutputFileType:", type); }
  Ref<NSURL> outputURL() { return msg<NSURL*>(this, "outputURL"); }
  void setOutputURL(NSURL* url) { msg<void>(this, "setOutputURL:", url); }
  bool shouldOptimizeForNetworkUse() { return msg<bool>(this, "shouldOptimizeForNetworkUse"); }
  void setShouldOptimizeForNetworkUse(bool optimize) { msg<void>(this, "setShouldOptimizeForNetworkUse:", optimize); }

  void exportAsynchronouslyWithCompletionHandler(CompletionHandler* handler) {
    msg<void>(this, "exportAsynchronouslyWithCompletionHandler:", handler);
  }
  AVAssetExportSessionStatus status() { return msg<AVAssetExportSessionStatus>(this, "status"); }
  /// Share of the export done, 0 to 1; never falls, reaches 1 only on success.
  float progress() { return msg<float>(this, "progress"); }
  /// Why the export failed or that it was cancelled; nil otherwise.
  Ref<NSError> error() { return msg<NSError*>(this, "error"); }
  /// Stops a running export soon (status Cancelled, no file left); before the
  /// export starts, makes it end cancelled at once; after it ended, nothing.
  void cancelExport() { msg<void>(this, "cancelExport"); }

  /// Called on the export thread each time the progress rises, for programs that
  /// must act at a given point of an export (tests, tools); may call cancelExport.
  void setProgressObserver(std::function<void(float)> observer);

 private:
  Ref<AVAsset> assetImpl() const;
  Ref<NSString> presetNameImpl() const;
  Ref<NSString> outputFileTypeImpl() const;
  void setOutputFileTypeImpl(NSString* type);
  Ref<NSURL> outputURLImpl() const;
  void setOutputURLImpl(NSURL* url);
  bool shouldOptimizeForNetworkUseImpl() const;
  void setShouldOptimizeForNetworkUseImpl(bool optimize);
  void exportAsynchronouslyImpl(CompletionHandler* handler);
  AVAssetExportSessionStatus statusImpl() const { return status_.load(); }
  float progressImpl() const;
  Ref<NSError> errorImpl() const;
  void cancelExportImpl();

  Ref<NSError> prepare(av::ExportRequest& request, std::vector<std::pair<std::string, std::string>>& names);
  void run(const std::vector<std::pair<std::string, std::string>>& names, Ref<NSError> setupError);
  void finish(AVAssetExportSessionStatus status, Ref<NSError> error);
  void observe(float progress);

  mutable std::mutex mutex_;
  Ref<AVAsset> asset_;
  Ref<NSString> presetName_;
  Ref<NSString> outputFileType_;
  Ref<NSURL> outputURL_;
  bool optimize_ = false;
  bool started_ = false;
  bool cancelRequested_ = false;
  Ref<NSError> error_;
  std::unique_ptr<av::Exporter> exporter_;
  std::function<void(float)> observer_;
  std::atomic<bool> hasObserver_{false};
  std::atomic<AVAssetExportSessionStatus> status_{AVAssetExportSessionStatusUnknown};
};
