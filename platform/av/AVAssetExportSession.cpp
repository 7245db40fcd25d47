#include "av/AVAssetExportSession.h"

#include "av/AVAsset.h"
#include "av/AVError.h"
#include "av/AVMediaFormat.h"
#include "av/detail/ErrorBridge.h"
#include "av/detail/ExportPlan.h"
#include "av/engine/Exporter.h"
#include "foundation/Dispatch.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/WorkerPool.h"
#include "foundation/core/DevicePath.h"

RT_DEFINE_CLASS(AVAssetExportSession) {
  b.method<&AVAssetExportSession::assetImpl>("asset");
  b.method<&AVAssetExportSession::presetNameImpl>("presetName");
  b.method<&AVAssetExportSession::outputFileTypeImpl>("outputFileType");
  b.method<&AVAssetExportSession::setOutputFileTypeImpl>("setOutputFileType:");
  b.method<&AVAssetExportSession::outputURLImpl>("outputURL");
  b.method<&AVAssetExportSession::setOutputURLImpl>("setOutputURL:");
  b.method<&AVAssetExportSession::shouldOptimizeForNetworkUseImpl>("shouldOptimizeForNetworkUse");
  b.method<&AVAssetExportSession::setShouldOptimizeForNetworkUseImpl>("setShouldOptimizeForNetworkUse:");
  b.method<&AVAssetExportSession::exportAsynchronouslyImpl>("exportAsynchronouslyWithCompletionHandler:");
  b.method<&AVAssetExportSession::statusImpl>("status");
  b.method<&AVAssetExportSession::progressImpl>("progress");
  b.method<&AVAssetExportSession::errorImpl>("error");
  b.method<&AVAssetExportSession::cancelExportImpl>("cancelExport");
}

namespace {

using av::bridge::avError;

void callOnBackgroundQueue(Ref<AVAssetExportSession::CompletionHandler> handler) {
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [handler = std::move(handler)] { callBlock(handler.get()); });
}

bool isKnownPreset(NSString* preset) {
  return preset && (preset->isEqualToString(AVAssetExportPresetHighestQuality) ||
                    preset->isEqualToString(AVAssetExportPresetPassthrough));
}

Ref<NSString> copyOf(NSString* s) { return s ? ns(s->str()) : nullptr; }

// The threads that run exports, kept from one export to the next. Each export
// holds a thread of its own for as long as it runs; one that starts while
// another runs gets a second thread. An export's working set (the demuxers'
// probe decoders, the muxer's buffers) then stays in the allocator arena of the
// thread it last ran on, ready for the next export, where a new thread per export
// would pick whatever arena came free and, over many exports, leave a copy of
// that working set in each.
fdn::WorkerPool& exportThreads() {
  static fdn::WorkerPool* pool = new fdn::WorkerPool(0);
  return *pool;
}

}  // namespace

AVAssetExportSession::AVAssetExportSession(AVAsset* asset, NSString* presetName)
    : asset_(asset), presetName_(copyOf(presetName)) {}

AVAssetExportSession::~AVAssetExportSession() = default;

Ref<AVAsset> AVAssetExportSession::assetImpl() const {
  std::lock_guard lock(mutex_);
  return asset_;
}

Ref<NSString> AVAssetExportSession::presetNameImpl() const {
  std::lock_guard lock(mutex_);
  return presetName_;
}

Ref<NSString> AVAssetExportSession::outputFileTypeImpl() const {
  std::lock_guard lock(mutex_);
  return outputFileType_;
}

void AVAssetExportSession::setOutputFileTypeImpl(NSString* type) {
  std::lock_guard lock(mutex_);
  outputFileType_ = copyOf(type);
}

Ref<NSURL> AVAssetExportSession::outputURLImpl() const {
  std::lock_guard lock(mutex_);
  return outputURL_;
}

void AVAssetExportSession::setOutputURLImpl(NSURL* url) {
  std::lock_guard lock(mutex_);
  outputURL_ = url;
}

bool AVAssetExportSession::shouldOptimizeForNetworkUseImpl() const {
  std::lock_guard lock(mutex_);
  return optimize_;
}

void AVAssetExportSession::setShouldOptimizeForNetworkUseImpl(bool optimize) {
  std::lock_guard lock(mutex_);
  optimize_ = optimize;
}

float AVAssetExportSession::progressImpl() const {
  std::lock_guard lock(mutex_);
  return exporter_ ? exporter_->progress() : 0.0f;
}

Ref<NSError> AVAssetExportSession::errorImpl() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AVAssetExportSession::setProgressObserver(std::function<void(float)> observer) {
  std::lock_guard lock(mutex_);
  hasObserver_ = static_cast<bool>(observer);
  observer_ = std::move(observer);
}

// Called for nearly every sample: without an observer it costs one load.
void AVAssetExportSession::observe(float progress) {
  if (!hasObserver_.load(std::memory_order_relaxed)) return;
  std::function<void(float)> observer;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(progress);
}

void AVAssetExportSession::cancelExportImpl() {
  std::lock_guard lock(mutex_);
  cancelRequested_ = true;
  if (exporter_) exporter_->cancel();
}

// Called with the lock held. Everything the export needs is taken now, on the
// caller's thread: the asset and the settings may change once this returns.
Ref<NSError> AVAssetExportSession::prepare(av::ExportRequest& request, av::bridge::PathNames& names) {
  if (!isKnownPreset(presetName_))
    return avError(AVErrorInvalidExportSetup, "unknown export preset " + textOf(presetName_));
  if (!outputFileType_) return avError(AVErrorInvalidExportSetup, "no output file type set");
  if (!outputFileType_->isEqualToString(AVFileTypeMPEG4))
    return avError(AVErrorInvalidExportSetup,
                   "cannot write files of type " + outputFileType_->str() + ", only " + AVFileTypeMPEG4->str());
  if (!outputURL_) return avError(AVErrorInvalidExportSetup, "no output URL set");
  if (!outputURL_->isFileURL())
    return avError(AVErrorInvalidExportSetup, "the output URL is not a local file: " + outputURL_->text());
  if (!asset_) return avError(AVErrorInvalidExportSetup, "no asset to export");
  av::bridge::ExportPlan plan;
  Ref<NSError> error;
  if (!asset_->makeExportPlan(plan, &error)) return error;
  const std::string device = outputURL_->pathText();
  request.tracks = std::move(plan.tracks);
  request.outputPath = fdn::toHost(device);
  request.optimizeForNetworkUse = optimize_;
  request.onProgress = [this](float p) { observe(p); };
  names = std::move(plan.names);
  names.emplace_back(request.outputPath, device);
  return nullptr;
}

void AVAssetExportSession::exportAsynchronouslyImpl(CompletionHandler* handler) {
  Ref<CompletionHandler> done(handler);
  av::bridge::PathNames names;
  Ref<NSError> setupError;
  {
    std::lock_guard lock(mutex_);
    if (started_) {
      callOnBackgroundQueue(std::move(done));
      return;
    }
    started_ = true;
    status_ = AVAssetExportSessionStatusWaiting;
    av::ExportRequest request;
    setupError = prepare(request, names);
    if (!setupError) {
      exporter_ = std::make_unique<av::Exporter>(std::move(request));
      if (cancelRequested_) exporter_->cancel();
    }
  }
  Ref<AVAssetExportSession> self(this);
  // The export's own thread is the queue its completion runs on: no shared
  // worker is woken (or started) for one call at the end.
  bool started = exportThreads().post([self, done, names = std::move(names), setupError]() mutable {
    self->run(names, std::move(setupError));
    self = nullptr;
    callBlock(done.get());
  });
  if (!started) {
    finish(AVAssetExportSessionStatusFailed, avError(AVErrorUnknown, "cannot start the export: no thread for it"));
    callOnBackgroundQueue(std::move(done));
  }
}

// The export thread. exporter_ was set before the thread started and stays.
void AVAssetExportSession::run(const av::bridge::PathNames& names, Ref<NSError> setupError) {
  status_ = AVAssetExportSessionStatusExporting;
  if (setupError) return finish(AVAssetExportSessionStatusFailed, std::move(setupError));
  const av::Status done = exporter_->run();
  if (done) return finish(AVAssetExportSessionStatusCompleted, nullptr);
  if (done.error().code == av::ErrorCode::Cancelled)
    return finish(AVAssetExportSessionStatusCancelled, avError(AVErrorOperationCancelled, "the export was cancelled"));
  finish(AVAssetExportSessionStatusFailed, av::bridge::toNSError(done.error(), names));
}

// The error goes in first: whoever sees the final status finds its error.
void AVAssetExportSession::finish(AVAssetExportSessionStatus status, Ref<NSError> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
  status_ = status;
}
