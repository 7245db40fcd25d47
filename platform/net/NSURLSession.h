// NSURLSession: HTTP and HTTPS transfers on a network thread of its own,
// reported to a delegate or to completion handlers on a delegate queue.
//
//   auto config = NSURLSessionConfiguration::defaultSessionConfiguration();
//   auto session = NSURLSession::sessionWithConfiguration(config, delegate, nullptr);
//   session->downloadTaskWithRequest(request)->resume();
//   ...
//   session->finishTasksAndInvalidate();   // lets the delegate go when the tasks end
//
// What a session does:
//  - Redirects are followed; only http and https are spoken, on redirects too.
//    TLS certificates are verified (see NSURLSessionConfiguration for a CA file).
//  - Connections are kept and reused within the session, at most
//    HTTPMaximumConnectionsPerHost per host; with a server that offers HTTP/2
//    over TLS the session's requests to it share one connection as streams.
//  - A download task's body goes to a new file in the app's tmp folder; the
//    delegate gets its file URL in URLSession:downloadTask:didFinishDownloadingToURL:
//    and the file is removed when that call returns.
//
// Delegate calls, each sent only when the delegate responds to it, all on the
// delegate queue (nil at creation: a serial queue of the session's own):
//   URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:
//       (long long counts; the expected total is -1 when the reply states none)
//   URLSession:downloadTask:didFinishDownloadingToURL:
//   URLSession:task:didCompleteWithError:     (once per task, last)
//   URLSession:didBecomeInvalidWithError:     (once, after invalidation, then
//                                              the session lets its delegate go)
// Completion handlers run on the delegate queue as well; a task with a handler
// sends its delegate no task calls.
//
// The session holds its delegate strongly until it is invalidated. The shared
// session has no delegate and ignores invalidation. Tasks made after
// invalidation are nil.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <memory>

#include <functional>

#include "net/NSURLSessionTask.h"
#include "runtime/ClassDef.h"
#include "foundation/NSFileHandle.h"
#include "foundation/NSOperationQueue.h"
#include "net/NSURLSessionConfiguration.h"


namespace net_detail {
class SessionCore;
}

// Where a placed download task writes the body of a reply it takes: into
// the client's open file, its first byte at `offset`, the bytes after it in
// order, never more than the reply declares (its Content-Range span, else
// its Content-Length). `accepts` decides, on the session's network thread
// once the final reply's headers are in and before any body byte: it must
// be quick and must not wait for the delegate queue. A reply it refuses
// goes to a file of the task's own, as any download task's body does.
// `landed`, when given, is called on the network thread each time more of a
// taken body is in the file, with the count of its bytes there: for a client
// that must know it at once rather than when the delegate queue gets to it
// (to keep it where a later process finds it if this one is killed). It must
// be quick and must not wait for the delegate queue either.
struct NSURLSessionBodyPlacement {
  Ref<NSFileHandle> file;
  long long offset = 0;
  std::function<bool(NSHTTPURLResponse*)> accepts;
  std::function<void(long long)> landed;
};

class NSURLSession : public NSObject {
  RT_DECLARE_CLASS(NSURLSession, NSObject)

 public:
  NSURLSession(NSURLSessionConfiguration* configuration, id delegate, NSOperationQueue* delegateQueue);
  explicit NSURLSession(std::unique_ptr<net_detail::SessionCore> core);
  ~NSURLSession() override;

  static NSURLSession* sharedSession();
  static Ref<NSURLSession> sessionWithConfiguration(NSURLSessionConfiguration* configuration, id delegate,
                                                    NSOperationQueue* delegateQueue);

  Ref<NSURLSessionDataTask> dataTaskWithRequest(NSURLRequest* request, NSURLSessionDataHandler* handler = nullptr);
  Ref<NSURLSessionDataTask> dataTaskWithURL(NSURL* url, NSURLSessionDataHandler* handler = nullptr);
  Ref<NSURLSessionDownloadTask> downloadTaskWithRequest(NSURLRequest* request,
                                                        NSURLSessionDownloadHandler* handler = nullptr);
  Ref<NSURLSessionDownloadTask> downloadTaskWithURL(NSURL* url, NSURLSessionDownloadHandler* handler = nullptr);
  // A download task whose body goes into the client's file when the reply
  // is one `placement` accepts (the task's bodyPlaced() then says so, and
  // URLSession:downloadTask:didFinishDownloadingToURL: names that file,
  // which is left as it is). The task keeps a descriptor of the file of its
  // own, so the client may close its handle at any time. A placed task
  // leaves no resume data: its client knows from countOfBytesReceived how
  // far the body reached. nil when the handle is closed, or after invalidation.
  Ref<NSURLSessionDownloadTask> downloadTaskWithRequest(NSURLRequest* request,
                                                        const NSURLSessionBodyPlacement& placement);
  // Continues what a cut download task left (NSURLSessionDownloadTask's
  // resumeData); nil for data that is none, or after invalidation.
  Ref<NSURLSessionDownloadTask> downloadTaskWithResumeData(NSData* resumeData);
  // Removes the bytes resume data of this session's tasks holds, for data
  // nobody will take up.
  void discardResumeData(NSData* resumeData);

  // Cancels every task and lets the delegate go once their last calls have run.
  void invalidateAndCancel();
  // Lets the tasks under way finish, then lets the delegate go.
  void finishTasksAndInvalidate();

  // nil once the session has let its delegate go.
  Ref<NSObject> delegate() const;
  Ref<NSOperationQueue> delegateQueue() const;
  Ref<NSURLSessionConfiguration> configuration() const;

  // --- Used by the session's tasks ---
  // Counts the session as busy, so an invalidation waits for what comes
  // next: a resume holds it before the task can be seen running (then starts
  // the task, or lets go when it had begun or ended already).
  void holdInvalidation();
  void releaseInvalidationHold();
  void startTask(NSURLSessionTask* task);
  void cancelTask(NSURLSessionTask* task);
  // A task that never started ends at once (cancelled before resume).
  void endUnstartedTask(NSURLSessionTask* task, Ref<NSError> error);
  // After a task's last call has run on the delegate queue.
  void taskEnded(NSURLSessionTask* task);

 private:
  Ref<NSURLSessionDataTask> dataTaskImpl(NSURLRequest* request);
  Ref<NSURLSessionDataTask> dataTaskHandlerImpl(NSURLRequest* request, NSURLSessionDataHandler* handler);
  Ref<NSURLSessionDataTask> dataTaskURLImpl(NSURL* url);
  Ref<NSURLSessionDataTask> dataTaskURLHandlerImpl(NSURL* url, NSURLSessionDataHandler* handler);
  Ref<NSURLSessionDownloadTask> downloadTaskImpl(NSURLRequest* request);
  Ref<NSURLSessionDownloadTask> downloadTaskHandlerImpl(NSURLRequest* request, NSURLSessionDownloadHandler* handler);
  Ref<NSURLSessionDownloadTask> downloadTaskURLImpl(NSURL* url);
  Ref<NSURLSessionDownloadTask> downloadTaskResumeImpl(NSData* resumeData);
  // A new download task, `prepare` given it before any other thread can see it.
  Ref<NSURLSessionDownloadTask> makeDownloadTask(NSURLRequest* request, NSURLSessionDownloadHandler* handler,
                                                 const std::function<void(NSURLSessionDownloadTask&)>& prepare);

  // Posts the last call of an invalidated session, then lets its delegate go.
  void finishInvalidation();

  std::unique_ptr<net_detail::SessionCore> core_;
};
