/*
 * Runs single-request downloads for one shared object and forwards their outcome to a weakly held
 * delegate. A download starts in downloadImpl on a session of its own, whose callbacks come back
 * on the main queue by selector name. Progress goes straight to the delegate; a finished body is
 * checked for its status and moved into place, and a transport error is wrapped and reported. The
 * output path and delegate are read when a callback runs, so changing them affects downloads
 * already under way.
 */
#include "DownloaderManager.h"

#include "DefaultNames.h"
#include "DownloadErrors.h"
#include "foundation/Dispatch.h"
#include "foundation/NSFileManager.h"
#include "foundation/RunLoop.h"

RT_DEFINE_CLASS(DownloaderManager) {
  using M = DownloaderManager;
  // The session and the inline wrappers in the header reach these methods through the selector
  // strings, so a string and its method's parameters must change together.
  b.method<&M::copyImpl>("copyWithZone:");
  b.method<&M::downloadImpl>("downloadVideoWithURL:");
  b.method<&M::didWriteDataImpl>("URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:");
  b.method<&M::didFinishDownloadingImpl>("URLSession:downloadTask:didFinishDownloadingToURL:");
  b.method<&M::didCompleteImpl>("URLSession:task:didCompleteWithError:");
  b.method<&M::outputPath>("outputPath");
  b.method<&M::setOutputPath>("setOutputPath:");
  b.method<&M::delegate>("delegate");
  b.method<&M::setDelegate>("setDelegate:");
  b.ivar<&M::_outputPath>("_outputPath");
}

namespace {

Ref<DownloaderManager> _instance;
dispatch_once_t onceToken;

SEL selVideoProgress() { return sel("videoDownloadeProgress:downloadTask:"); }
SEL selVideoFinished() { return sel("videoDidFinishDownloaded:"); }
SEL selVideoFailed() { return sel("videoDidFailDownloadWithError:"); }

}  // namespace

DownloaderManager* DownloaderManager::sharedDownloaderManager() {
  // Token is private to the class, so outside code cannot construct a second instance through the
  // public constructor.
  dispatch_once(&onceToken, [] { _instance = make<DownloaderManager>(Token{}); });
  return _instance.get();
}

DownloaderManager* DownloaderManager::allocWithZone(void*) { return sharedDownloaderManager(); }

Ref<DownloaderManager> DownloaderManager::copyImpl(void*) { return sharedDownloaderManager(); }

void DownloaderManager::downloadImpl(NSURL* url) {
  // The main queue is what makes the main-thread assertions in the callbacks hold.
  auto session = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration(),
                                                        this, NSOperationQueue::mainQueue());
  auto request = NSMutableURLRequest::requestWithURL(url);
  // This gives "bytes=0-", the whole file as an open range. A server may answer 206 or 200, and
  // the status check accepts both.
  request->setValue(NSString::format("bytes=%lu-", 0UL), ns("Range"));
  session->downloadTaskWithRequest(request)->resume();
  // The session lets this manager go once its one download has ended.
  session->finishTasksAndInvalidate();
}

void DownloaderManager::report(SEL selector, id argument) {
  // Locking the weak reference once keeps the delegate alive through both the check and the call.
  auto d = delegate();
  if (d && respondsToSelector(d, selector)) msg<void>(d, selector, argument);
}

void DownloaderManager::didWriteDataImpl(NSURLSession*, NSURLSessionDownloadTask* task, long long,
                                         long long totalBytesWritten, long long totalBytesExpectedToWrite) {
  FDN_ASSERT_MAIN_THREAD();
  // An unknown size arrives as zero or less and gives 0, which also avoids a division by zero.
  // 5242880 of 20971520 bytes gives 0.25, and a count beyond the expected total is held at 1.
  double fraction = totalBytesExpectedToWrite > 0
                        ? 1.0 * static_cast<double>(totalBytesWritten) / static_cast<double>(totalBytesExpectedToWrite)
                        : 0.0;
  float progress = static_cast<float>(fraction > 1.0 ? 1.0 : fraction);
  auto d = delegate();
  // Sent directly because report() carries a single object argument, not a float and a task.
  if (d && respondsToSelector(d, selVideoProgress())) msg<void>(d, selVideoProgress(), progress, task);
}

// The file at location is temporary and lasts only until this callback returns, so the move has to
// happen here and not in later work.
void DownloaderManager::didFinishDownloadingImpl(NSURLSession*, NSURLSessionDownloadTask* task, NSURL* location) {
  FDN_ASSERT_MAIN_THREAD();
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  // An HTTP error such as 404 still delivers a body and lands here, so the status must be checked
  // before the move. A reply that is not HTTP counts as status 0 and fails too.
  long status = http ? http->statusCode() : 0;
  if (status < 200 || status > 299) {
    std::string address = task->originalRequest() ? task->originalRequest()->URL()->shownText() : "";
    return report(selVideoFailed(), qd::downloadError(qd::kDownloadErrorBadStatus, "the server answered " + address +
                                                                                  " with status " +
                                                                                  std::to_string(status)));
  }
  // An explicit path is used exactly as given; just the generated name steps around existing
  // files.
  Ref<NSString> destination = _outputPath ? _outputPath : qd::freeTimestampPath(NSDate::date());
  Ref<NSError> error;
  if (!NSFileManager::defaultManager()->moveItemAtURL(location, NSURL::fileURLWithPath(destination), &error)) {
    return report(selVideoFailed(),
                  qd::downloadError(qd::kDownloadErrorMoveFailed, "cannot save the download at " + destination->str(),
                                    error));
  }
  report(selVideoFinished(), destination);
}

void DownloaderManager::didCompleteImpl(NSURLSession*, NSURLSessionTask* task, NSError* error) {
  FDN_ASSERT_MAIN_THREAD();
  // A task that handed over a body completes without an error; one that
  // carries an error never reached didFinishDownloadingToURL:.
  if (!error) return;
  std::string address = task->originalRequest() ? task->originalRequest()->URL()->shownText() : "";
  report(selVideoFailed(), qd::downloadError(qd::kDownloadErrorTransferFailed, "the download of " + address + " failed",
                                        error));
}
