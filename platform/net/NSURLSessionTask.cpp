/*
 * Keeps the state machine of a session's task: Suspended to Running to Canceling to Completed,
 * with shortcuts to Completed. Each transition is tested and made under the task's lock, so of
 * several threads racing to start or end a task just one wins. The winner in resume and cancel
 * then calls the session, which does the transfer work; the mark and note methods are for
 * reporting progress and the end back into the task.
 */
#include "net/NSURLSessionTask.h"

#include "detail/ErrorMapping.h"
#include "detail/Mailbox.h"
#include "detail/TaskTransfer.h"
#include "foundation/NSError.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLRequest.h"
#include "net/NSURLResponse.h"
#include "net/NSURLSession.h"

RT_DEFINE_CLASS(NSURLSessionTask) {
  b.method<&NSURLSessionTask::resume>("resume");
  b.method<&NSURLSessionTask::cancel>("cancel");
  b.method<&NSURLSessionTask::response>("response");
  b.method<&NSURLSessionTask::taskIdentifier>("taskIdentifier");
  b.method<&NSURLSessionTask::state>("state");
  b.method<&NSURLSessionTask::originalRequest>("originalRequest");
  b.method<&NSURLSessionTask::currentRequest>("currentRequest");
  b.method<&NSURLSessionTask::error>("error");
  b.method<&NSURLSessionTask::countOfBytesReceived>("countOfBytesReceived");
  b.method<&NSURLSessionTask::countOfBytesExpectedToReceive>("countOfBytesExpectedToReceive");
}

RT_DEFINE_CLASS(NSURLSessionDataTask) {}
RT_DEFINE_CLASS(NSURLSessionDownloadTask) {}

NSURLSessionTask::NSURLSessionTask(NSURLSession* session, Ref<NSURLRequest> request, unsigned long identifier)
    : session_(session),
      request_(std::move(request)),
      identifier_(identifier),
      transfer_(std::make_unique<net_detail::TaskTransfer>()),
      mailbox_(std::make_unique<net_detail::Mailbox>(session->delegateQueue())) {}

NSURLSessionTask::~NSURLSessionTask() = default;

// Asks the runtime class rather than a virtual method; the const_cast is there because
// isKindOfClass is handed a non-const object.
bool NSURLSessionTask::isDownload() const { return isKindOfClass(const_cast<NSURLSessionTask*>(this),
                                                                 NSURLSessionDownloadTask::runtimeClass()); }

void NSURLSessionTask::resume() {
  // Taken before the state changes: otherwise an invalidation could fall between Running and
  // startTask and find the session idle. A second resume fails markRunning and gives its own hold
  // back.
  session_->holdInvalidation();
  if (markRunning()) return session_->startTask(this);
  session_->releaseInvalidationHold();
}

// Decides under the lock and acts after it. A running task only moves to Canceling and its end
// comes later through the session; a suspended one has no transfer to stop, so it is completed
// here with its error. In Canceling or Completed neither branch applies, which makes repeated
// calls harmless.
void NSURLSessionTask::cancel() {
  long was;
  Ref<NSError> cancelled;
  {
    std::lock_guard hold(lock_);
    was = state_;
    if (was == NSURLSessionTaskStateRunning) {
      state_ = NSURLSessionTaskStateCanceling;
    } else if (was == NSURLSessionTaskStateSuspended) {
      cancelled = net_detail::urlError(NSURLErrorCancelled, "cancelled before it started",
                                       request_ && request_->URL() ? request_->URL()->text() : "");
      state_ = NSURLSessionTaskStateCompleted;
      error_ = cancelled;
    }
  }
  // Called with lock_ released, because the mutex is not recursive and the task's own accessors
  // and mark methods take it.
  if (was == NSURLSessionTaskStateRunning) session_->cancelTask(this);
  if (was == NSURLSessionTaskStateSuspended) session_->endUnstartedTask(this, cancelled);
}

Ref<NSURLResponse> NSURLSessionTask::response() const {
  std::lock_guard hold(lock_);
  return response_;
}

long NSURLSessionTask::state() const {
  std::lock_guard hold(lock_);
  return state_;
}

Ref<NSError> NSURLSessionTask::error() const {
  std::lock_guard hold(lock_);
  return error_;
}

void NSURLSessionTask::noteResponse(Ref<NSURLResponse> response, long long expected) {
  // Stored before the response is published under the lock, so a thread that gets the response
  // from response() also reads the matching expected length.
  expected_.store(expected);
  std::lock_guard hold(lock_);
  response_ = std::move(response);
}

// The first end wins: a later call returns false and leaves the recorded error as it was. Accepts
// any state but Completed, so a task in Canceling can still end with nil or another error.
bool NSURLSessionTask::markCompleted(Ref<NSError> error) {
  std::lock_guard hold(lock_);
  if (state_ == NSURLSessionTaskStateCompleted) return false;
  state_ = NSURLSessionTaskStateCompleted;
  error_ = std::move(error);
  return true;
}

bool NSURLSessionTask::markCanceling() {
  std::lock_guard hold(lock_);
  if (state_ != NSURLSessionTaskStateRunning) return false;
  state_ = NSURLSessionTaskStateCanceling;
  return true;
}

bool NSURLSessionTask::markRunning() {
  std::lock_guard hold(lock_);
  if (state_ != NSURLSessionTaskStateSuspended) return false;
  state_ = NSURLSessionTaskStateRunning;
  return true;
}

NSURLSessionDataTask::NSURLSessionDataTask(NSURLSession* session, Ref<NSURLRequest> request,
                                           unsigned long identifier, Ref<NSURLSessionDataHandler> handler)
    : NSURLSessionTask(session, std::move(request), identifier), handler_(std::move(handler)) {}

NSURLSessionDownloadTask::NSURLSessionDownloadTask(NSURLSession* session, Ref<NSURLRequest> request,
                                                   unsigned long identifier, Ref<NSURLSessionDownloadHandler> handler)
    : NSURLSessionTask(session, std::move(request), identifier), handler_(std::move(handler)) {}

bool NSURLSessionDownloadTask::bodyPlaced() const {
  const auto& placement = transfer_->placement;
  // A task made without a placement has a null one here and answers false.
  return placement && placement->taken.load();
}

Ref<NSData> NSURLSessionDownloadTask::resumeData() const {
  std::lock_guard hold(lock_);
  return resumeData_;
}

void NSURLSessionDownloadTask::setResumeData(Ref<NSData> data) {
  std::lock_guard hold(lock_);
  resumeData_ = std::move(data);
}
