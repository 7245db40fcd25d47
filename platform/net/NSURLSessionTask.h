// Tasks of a URL session: one request each, made by the session
// (dataTaskWithRequest:..., downloadTaskWithRequest:...), started by resume.
//
//   auto task = session->downloadTaskWithRequest(request);
//   task->resume();                 // the session's delegate hears the rest
//   ...
//   task->cancel();                 // ends it with NSURLErrorCancelled
//
// A task reports its end exactly once: a data task through its completion
// handler (or, without one, the delegate's URLSession:task:didCompleteWithError:),
// a download task through the delegate: URLSession:downloadTask:didFinishDownloadingToURL:
// when a reply's body arrived (whatever its status), then
// URLSession:task:didCompleteWithError: with nil; or only the latter, with the
// error, when the task ended without a body. All of one task's calls come in
// that order on the session's delegate queue, one at a time.
//
// Thread-safety: every method may be called from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/Block.h"
#include "runtime/ClassDef.h"
#include "foundation/NSData.h"
#include "foundation/NSError.h"
#include "foundation/NSURL.h"
#include "net/NSURLRequest.h"
#include "net/NSURLResponse.h"

class NSURLSession;

namespace net_detail {
class Mailbox;
struct TaskTransfer;
}  // namespace net_detail

// Values of NSURLSessionTask.state.
inline constexpr long NSURLSessionTaskStateRunning = 0;
inline constexpr long NSURLSessionTaskStateSuspended = 1;
inline constexpr long NSURLSessionTaskStateCanceling = 2;
inline constexpr long NSURLSessionTaskStateCompleted = 3;

using NSURLSessionDataHandler = Block<void(NSData*, NSURLResponse*, NSError*)>;
using NSURLSessionDownloadHandler = Block<void(NSURL*, NSURLResponse*, NSError*)>;

class NSURLSessionTask : public NSObject {
  RT_DECLARE_CLASS(NSURLSessionTask, NSObject)

 public:
  // Made by a session; `request` is the task's own copy.
  NSURLSessionTask(NSURLSession* session, Ref<NSURLRequest> request, unsigned long identifier);
  ~NSURLSessionTask() override;

  // Starts a suspended task; does nothing once it has started or ended.
  void resume();
  // Ends the task with NSURLErrorCancelled; does nothing once it has ended.
  void cancel();

  // The final reply once its headers are in; nil before and for a task that got none.
  Ref<NSURLResponse> response() const;
  unsigned long taskIdentifier() const { return identifier_; }
  long state() const;
  Ref<NSURLRequest> originalRequest() const { return request_; }
  Ref<NSURLRequest> currentRequest() const { return request_; }
  // Why the task ended; nil while it runs and after a complete reply.
  Ref<NSError> error() const;
  long long countOfBytesReceived() const { return received_.load(); }
  // The reply's Content-Length, -1 until known or when it states none.
  long long countOfBytesExpectedToReceive() const { return expected_.load(); }

  NSURLSession* session() const { return session_.get(); }
  bool isDownload() const;

  // --- Used by the session on its network thread and delegate queue ---
  net_detail::TaskTransfer& transfer() { return *transfer_; }
  net_detail::Mailbox& mailbox() { return *mailbox_; }
  void noteResponse(Ref<NSURLResponse> response, long long expected);
  void noteBytes(long long total) { received_.store(total); }
  // Moves the task to Completed with this error; false when it had already ended.
  bool markCompleted(Ref<NSError> error);
  // Moves a running task to Canceling; false when it is not running.
  bool markCanceling();
  // Moves a suspended task to Running; false when it is not suspended.
  bool markRunning();

 protected:
  Ref<NSURLSession> session_;
  Ref<NSURLRequest> request_;
  unsigned long identifier_;
  mutable std::mutex lock_;
  long state_ = NSURLSessionTaskStateSuspended;
  Ref<NSURLResponse> response_;
  Ref<NSError> error_;
  std::atomic<long long> received_{0};
  std::atomic<long long> expected_{-1};
  std::unique_ptr<net_detail::TaskTransfer> transfer_;
  std::unique_ptr<net_detail::Mailbox> mailbox_;
};

class NSURLSessionDataTask : public NSURLSessionTask {
  RT_DECLARE_CLASS(NSURLSessionDataTask, NSURLSessionTask)

 public:
  NSURLSessionDataTask(NSURLSession* session, Ref<NSURLRequest> request, unsigned long identifier,
                       Ref<NSURLSessionDataHandler> handler);
  NSURLSessionDataHandler* handler() const { return handler_.get(); }

 private:
  Ref<NSURLSessionDataHandler> handler_;
};

// Resume data: a download task cut part-way by the network (the connection
// lost, no data within the time-out) after a 200 or 206 that named a strong
// ETag or a Last-Modified keeps the bytes that came, and resumeData() (the
// platform's NSURLSessionDownloadTaskResumeData of the error) is set before
// its URLSession:task:didCompleteWithError:. A task made from it by
// NSURLSession::downloadTaskWithResumeData asks for the rest of the same
// bytes, "Range" from the first missing byte with "If-Range" naming the
// validator, and its body continues the same file: a 206 that starts there
// and names the validator goes on, any other 2xx replaces what was held
// (the file is then that reply's body alone), and a 206 that starts
// elsewhere or names another version ends the task with
// NSURLErrorBadServerResponse. Its byte counts include the bytes held.
// Resume data nobody takes up holds a file: the session's discardResumeData
// removes it.
class NSURLSessionDownloadTask : public NSURLSessionTask {
  RT_DECLARE_CLASS(NSURLSessionDownloadTask, NSURLSessionTask)

 public:
  NSURLSessionDownloadTask(NSURLSession* session, Ref<NSURLRequest> request, unsigned long identifier,
                           Ref<NSURLSessionDownloadHandler> handler);
  NSURLSessionDownloadHandler* handler() const { return handler_.get(); }

  // What a cut task left to be continued; nil while it runs and when nothing is.
  Ref<NSData> resumeData() const;
  void setResumeData(Ref<NSData> data);
  // A task made with a placement (NSURLSession.h): whether its reply was
  // taken into the client's file. Set before any call that reports its bytes.
  bool bodyPlaced() const;

 private:
  Ref<NSURLSessionDownloadHandler> handler_;
  Ref<NSData> resumeData_;
};
