/*
 * Makes data and download tasks, passes their start and cancellation to the session's core, and
 * closes the session when its work is over. The task-making methods all lead to
 * dataTaskWithRequest or makeDownloadTask, which reserve an identifier, build the task around a
 * copy of the request and register it, and return nil if the core refuses. The core also keeps
 * count of what is live. Once the session is invalidated and the last task or hold has ended,
 * finishInvalidation tells the delegate, releases it and stops the engine.
 */
#include "net/NSURLSession.h"

#include <mutex>

#include "detail/ResumeData.h"
#include "detail/SessionCore.h"
#include "detail/TaskRun.h"
#include "detail/TaskTransfer.h"
#include "detail/TempFile.h"
#include "foundation/NSError.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSURL.h"
#include "net/NSURLRequest.h"
#include "net/NSURLSessionConfiguration.h"

RT_DEFINE_CLASS(NSURLSession) {
  b.method<&NSURLSession::dataTaskImpl>("dataTaskWithRequest:");
  b.method<&NSURLSession::dataTaskHandlerImpl>("dataTaskWithRequest:completionHandler:");
  b.method<&NSURLSession::dataTaskURLImpl>("dataTaskWithURL:");
  b.method<&NSURLSession::dataTaskURLHandlerImpl>("dataTaskWithURL:completionHandler:");
  b.method<&NSURLSession::downloadTaskImpl>("downloadTaskWithRequest:");
  b.method<&NSURLSession::downloadTaskHandlerImpl>("downloadTaskWithRequest:completionHandler:");
  b.method<&NSURLSession::downloadTaskURLImpl>("downloadTaskWithURL:");
  b.method<&NSURLSession::downloadTaskResumeImpl>("downloadTaskWithResumeData:");
  b.method<&NSURLSession::invalidateAndCancel>("invalidateAndCancel");
  b.method<&NSURLSession::finishTasksAndInvalidate>("finishTasksAndInvalidate");
  b.method<&NSURLSession::delegate>("delegate");
  b.method<&NSURLSession::delegateQueue>("delegateQueue");
  b.method<&NSURLSession::configuration>("configuration");
}

namespace {

// Serves sessions whose client gave no queue. Running one operation at a time keeps delegate calls
// from overlapping.
Ref<NSOperationQueue> ownSerialQueue() {
  auto queue = make<NSOperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  return queue;
}

// A nil request becomes one without an address, so the caller still gets a task.
Ref<NSURLRequest> requestCopy(NSURLRequest* request) {
  return request ? request->copyRequest() : make<NSURLRequest>(static_cast<NSURL*>(nullptr));
}

}  // namespace

// The configuration is copied, so changes the caller makes to it later do not reach the session.
// The delegate is held by a strong reference until finishInvalidation releases it.
NSURLSession::NSURLSession(NSURLSessionConfiguration* configuration, id delegate, NSOperationQueue* delegateQueue)
    : core_(std::make_unique<net_detail::SessionCore>(
          configuration ? configuration->copyConfiguration()
                        : NSURLSessionConfiguration::defaultSessionConfiguration(),
          Ref<NSObject>(delegate), delegateQueue ? Ref<NSOperationQueue>(delegateQueue) : ownSerialQueue(),
          false)) {}

NSURLSession::NSURLSession(std::unique_ptr<net_detail::SessionCore> core) : core_(std::move(core)) {}

NSURLSession::~NSURLSession() = default;

// The session is made on the first call, and the language guarantees a single initialisation even
// when several threads make that call together.
NSURLSession* NSURLSession::sharedSession() {
  // Lives as long as the process: its threads must not be joined during exit.
  static NSURLSession* shared = make<NSURLSession>(std::make_unique<net_detail::SessionCore>(
                                                       NSURLSessionConfiguration::defaultSessionConfiguration(),
                                                       nullptr, ownSerialQueue(), true))
                                    .detach();
  return shared;
}

Ref<NSURLSession> NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration* configuration, id delegate,
                                                         NSOperationQueue* delegateQueue) {
  return make<NSURLSession>(configuration, delegate, delegateQueue);
}

Ref<NSURLSessionDataTask> NSURLSession::dataTaskWithRequest(NSURLRequest* request, NSURLSessionDataHandler* handler) {
  unsigned long id = core_->reserveTaskId();
  // An identifier of 0 is the core's refusal. trackTask can refuse as well, since another thread
  // may invalidate the session after the identifier was reserved; the caller then gets nil and the
  // new task is dropped.
  if (id == 0) return nullptr;
  auto task = make<NSURLSessionDataTask>(this, requestCopy(request), id, Ref<NSURLSessionDataHandler>(handler));
  return core_->trackTask(task) ? task : nullptr;
}

Ref<NSURLSessionDataTask> NSURLSession::dataTaskWithURL(NSURL* url, NSURLSessionDataHandler* handler) {
  return dataTaskWithRequest(NSURLRequest::requestWithURL(url), handler);
}

Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithRequest(NSURLRequest* request,
                                                                    NSURLSessionDownloadHandler* handler) {
  return makeDownloadTask(request, handler, {});
}

// The task is made whole before the session knows of it, and is known to it
// before an invalidation from another thread or not at all: that
// invalidation cancels, and ends on the delegate queue, every task it lets
// the client have, each one all there.
Ref<NSURLSessionDownloadTask> NSURLSession::makeDownloadTask(
    NSURLRequest* request, NSURLSessionDownloadHandler* handler,
    const std::function<void(NSURLSessionDownloadTask&)>& prepare) {
  unsigned long id = core_->reserveTaskId();
  if (id == 0) return nullptr;
  auto task =
      make<NSURLSessionDownloadTask>(this, requestCopy(request), id, Ref<NSURLSessionDownloadHandler>(handler));
  if (prepare) prepare(*task);
  return core_->trackTask(task) ? task : nullptr;
}

Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithRequest(NSURLRequest* request,
                                                                    const NSURLSessionBodyPlacement& placement) {
  auto into = std::make_unique<net_detail::BodyPlacement>();
  // The task gets a descriptor of its own, so it does not depend on the client keeping its file
  // open. No file and a failed duplication both give -1, and the return below then also protects
  // the use of placement.file further down.
  into->fd = placement.file ? placement.file->duplicateDescriptor() : -1;
  if (into->fd < 0 || !placement.accepts) return nullptr;
  into->offset = placement.offset;
  into->devicePath = placement.file->path();
  into->accepts = placement.accepts;
  into->landed = placement.landed;
  // The lambda captures by reference because std::function needs a copyable callable and a
  // unique_ptr cannot be copied. This is sound because makeDownloadTask calls it before returning
  // and does not keep it.
  return makeDownloadTask(request, nullptr,
                          [&into](NSURLSessionDownloadTask& task) { task.transfer().placement = std::move(into); });
}

Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithURL(NSURL* url, NSURLSessionDownloadHandler* handler) {
  return downloadTaskWithRequest(NSURLRequest::requestWithURL(url), handler);
}

Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithResumeData(NSData* resumeData) {
  auto data = resumeData ? net_detail::decodeResumeData(resumeData->contents()) : std::nullopt;
  auto url = data ? NSURL::URLWithString(data->url) : nullptr;
  // Resume data comes from the caller, so the file it names is accepted only if it is a temporary
  // file of this session's download folder. Data that cannot be decoded or has no usable address
  // gives nil too.
  if (!url || !net_detail::isTempFilePath(core_->configuration()->downloadFolder(), data->tempHostPath)) return nullptr;
  auto request = NSMutableURLRequest::requestWithURL(url);
  // The stored fields go in first, so that the two set below replace any stored Range or If-Range,
  // whatever its case.
  for (const auto& [name, value] : data->fields) request->setValue(ns(value), ns(name));
  request->setValue(ns(data->rangeOfRest()), ns("Range"));
  // If-Range makes the server send the rest only while the validator still matches; otherwise it
  // sends the whole body, and old bytes are not joined to a changed file.
  request->setValue(ns(data->validator), ns("If-Range"));
  return makeDownloadTask(request, nullptr, [&data](NSURLSessionDownloadTask& task) {
    // The held count is read before data is moved into the task.
    task.transfer().heldBytes.store(data->held);
    task.transfer().resumedFrom = std::move(data);
  });
}

// Deletes the partial file of a download that will not be resumed. The folder check matters here
// too: without it, resume data could name any file for removal. Data that cannot be decoded is
// ignored.
void NSURLSession::discardResumeData(NSData* resumeData) {
  auto data = resumeData ? net_detail::decodeResumeData(resumeData->contents()) : std::nullopt;
  if (data && net_detail::isTempFilePath(core_->configuration()->downloadFolder(), data->tempHostPath)) {
    net_detail::removeTempFile(data->tempHostPath);
  }
}

// The Impl methods have exactly the arguments of their selectors. The class table needs this,
// because the public methods have optional handlers or several overloads.
Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskResumeImpl(NSData* d) { return downloadTaskWithResumeData(d); }

Ref<NSURLSessionDataTask> NSURLSession::dataTaskImpl(NSURLRequest* r) { return dataTaskWithRequest(r); }
Ref<NSURLSessionDataTask> NSURLSession::dataTaskHandlerImpl(NSURLRequest* r, NSURLSessionDataHandler* h) {
  return dataTaskWithRequest(r, h);
}
Ref<NSURLSessionDataTask> NSURLSession::dataTaskURLImpl(NSURL* u) { return dataTaskWithURL(u); }
Ref<NSURLSessionDataTask> NSURLSession::dataTaskURLHandlerImpl(NSURL* u, NSURLSessionDataHandler* h) {
  return dataTaskWithURL(u, h);
}
Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskImpl(NSURLRequest* r) { return downloadTaskWithRequest(r); }
Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskHandlerImpl(NSURLRequest* r, NSURLSessionDownloadHandler* h) {
  return downloadTaskWithRequest(r, h);
}
Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskURLImpl(NSURL* u) { return downloadTaskWithURL(u); }

// Does nothing on the shared session, whose tasks belong to unrelated callers.
void NSURLSession::invalidateAndCancel() {
  if (core_->shared()) return;
  // Busy while it cancels: a task that ends meanwhile must not let the
  // delegate go before the ends of those cancelled after it.
  holdInvalidation();
  // Invalidation comes before the list of tasks is taken, so no task can be registered after the
  // list and miss its cancel. The result is not needed, because releasing the hold finishes the
  // invalidation if nothing else is live.
  core_->invalidate();
  for (const auto& task : core_->tasks()) task->cancel();
  releaseInvalidationHold();
}

void NSURLSession::finishTasksAndInvalidate() {
  // True means that nothing is live and the session can close now. Otherwise the last task to end
  // does it through taskEnded.
  if (core_->invalidate()) finishInvalidation();
}

// Runs on the delegate queue, behind the calls already waiting there. The captured reference keeps
// the session alive until the block has run, even if the client has let go of it.
void NSURLSession::finishInvalidation() {
  Ref<NSURLSession> self(this);
  core_->queue()->addOperationWithFunction([self] {
    auto delegate = self->core_->delegate();
    SEL invalid = sel("URLSession:didBecomeInvalidWithError:");
    if (delegate && respondsToSelector(delegate, invalid)) {
      msg<void>(delegate, invalid, self.get(), static_cast<NSError*>(nullptr));
    }
    // The delegate is released only after it has had its last message. This also breaks the cycle
    // that arises when a delegate holds its own session.
    self->core_->releaseDelegate();
    self->core_->stopEngine();
  });
}

Ref<NSObject> NSURLSession::delegate() const { return core_->delegate(); }
Ref<NSOperationQueue> NSURLSession::delegateQueue() const { return core_->queue(); }
Ref<NSURLSessionConfiguration> NSURLSession::configuration() const {
  // Callers get a copy, so changing it does not alter the running session.
  return core_->configuration()->copyConfiguration();
}

// A hold counts as live work, just as a task does, and keeps an invalidated session from closing.
// Each hold needs one releaseInvalidationHold, or the delegate is never told and never released.
void NSURLSession::holdInvalidation() { core_->noteLive(); }

void NSURLSession::releaseInvalidationHold() {
  if (core_->noteHoldEnded()) finishInvalidation();
}

void NSURLSession::startTask(NSURLSessionTask* task) { net_detail::runTask(*core_, task); }

void NSURLSession::cancelTask(NSURLSessionTask* task) {
  std::uint64_t id = task->transfer().engineId.load();
  // An id of 0 means that the engine has no transfer for this task yet, so there is nothing to
  // cancel there.
  if (id != 0) core_->engines().cancel(id);
}

void NSURLSession::endUnstartedTask(NSURLSessionTask* task, Ref<NSError> error) {
  // The task is counted as live before it is ended, so that the session cannot close while this
  // end is still on its way to the client.
  core_->noteLive();
  net_detail::endTask(*core_, task, std::move(error));
}

void NSURLSession::taskEnded(NSURLSessionTask* task) {
  // True is the core's sign that this was the last live work of an invalidated session, so the
  // task that ends last also closes the session.
  if (core_->noteEnded(task->taskIdentifier())) finishInvalidation();
}
