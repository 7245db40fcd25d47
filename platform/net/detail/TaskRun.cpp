#include "TaskRun.h"

#include <cctype>
#include <string>
#include <utility>

#include "ErrorMapping.h"
#include "Mailbox.h"
#include "SessionCore.h"
#include "TaskTransfer.h"
#include "TempFile.h"
#include "foundation/NSData.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLRequest.h"
#include "net/NSURLResponse.h"
#include "net/NSURLSession.h"

namespace net_detail {

namespace {

SEL selWriteData() { return sel("URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:"); }
SEL selFinishDownloading() { return sel("URLSession:downloadTask:didFinishDownloadingToURL:"); }
SEL selComplete() { return sel("URLSession:task:didCompleteWithError:"); }

bool answers(const Ref<NSObject>& delegate, SEL s) { return delegate && respondsToSelector(delegate, s); }

// The task's address in full, for its errors' userInfo.
std::string addressOf(NSURLSessionTask* task) {
  auto request = task->originalRequest();
  auto url = request ? request->URL() : nullptr;
  return url ? url->text() : "";
}

// The engine's form of the request, or the reason there is none.
Ref<NSError> engineRequest(NSURLSessionTask* task, net::Request& out) {
  auto request = task->originalRequest();
  auto url = request ? request->URL() : nullptr;
  if (!url) return urlError(NSURLErrorUnsupportedURL, "unsupported URL: the request has no address");
  std::string scheme = textOf(url->scheme());
  for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (scheme != "http" && scheme != "https") {
    return urlError(NSURLErrorUnsupportedURL, "unsupported URL: only http and https are spoken", url->text());
  }
  const std::string& method = request->method();
  if (method == "GET") {
    out.method = net::Method::Get;
  } else if (method == "HEAD") {
    out.method = net::Method::Head;
  } else {
    return urlError(NSURLErrorUnsupportedURL, "the method " + method + " is not supported", url->text());
  }
  out.url = url->text();
  for (const auto& [name, value] : request->fields()) out.headers.add(name, value);
  return nullptr;
}

// Bytes between two progress reports of a task, after its first: a report
// per received piece (16 KiB, often) would cost a cross-thread hand-off each.
constexpr long long kProgressStep = 1 << 20;

// Reports the bytes received since the last report; at most one report waits
// at a time. The first bytes are reported at once, later ones each
// kProgressStep, the rest when the transfer ends (flush).
void queueProgress(const Ref<NSURLSessionTask>& task, const net::Progress& p, bool flush = false) {
  TaskTransfer& t = task->transfer();
  long long pending = t.unreportedBytes.fetch_add(p.bytes) + p.bytes;
  t.totalBytes.store(p.total);
  if (pending <= 0) return;
  if (!flush && t.reportedOnce.load() && pending < kProgressStep) return;
  if (t.reportQueued.exchange(true)) return;
  t.reportedOnce.store(true);
  task->mailbox().post(task, [task] {
    TaskTransfer& tr = task->transfer();
    tr.reportQueued.store(false);
    long long bytes = tr.unreportedBytes.exchange(0);
    if (bytes == 0) return;
    long long total = tr.totalBytes.load();
    auto delegate = task->session()->delegate();
    if (!answers(delegate, selWriteData())) return;
    msg<void>(delegate, selWriteData(), task->session(), task.get(), bytes, total,
              task->countOfBytesExpectedToReceive());
  });
}

void deliverDataEnd(const Ref<NSURLSessionTask>& task, Ref<NSData> body, Ref<NSError> error) {
  auto* dataTask = static_cast<NSURLSessionDataTask*>(task.get());
  auto response = task->response();
  if (dataTask->handler()) {
    (*dataTask->handler())(error ? nullptr : body.get(), response.get(), error.get());
    return;
  }
  auto delegate = task->session()->delegate();
  if (answers(delegate, selComplete())) msg<void>(delegate, selComplete(), task->session(), task.get(), error.get());
}

void deliverDownloadEnd(const Ref<NSURLSessionTask>& task, Ref<NSError> error) {
  auto* downloadTask = static_cast<NSURLSessionDownloadTask*>(task.get());
  TaskTransfer& t = task->transfer();
  auto response = task->response();
  Ref<NSURL> location = error ? nullptr : NSURL::fileURLWithPath(t.tempDevicePath);
  if (downloadTask->handler()) {
    (*downloadTask->handler())(location.get(), response.get(), error.get());
    removeTempFile(t.tempHostPath);
    return;
  }
  auto delegate = task->session()->delegate();
  if (location && answers(delegate, selFinishDownloading())) {
    msg<void>(delegate, selFinishDownloading(), task->session(), task.get(), location.get());
  }
  removeTempFile(t.tempHostPath);
  if (answers(delegate, selComplete())) msg<void>(delegate, selComplete(), task->session(), task.get(), error.get());
}

// The task's last item on its mailbox: its state, its calls, then the session's count.
void postEnd(NSURLSessionTask* raw, Ref<NSError> error, Ref<NSData> body) {
  Ref<NSURLSessionTask> task(raw);
  if (error) removeTempFile(task->transfer().tempHostPath);
  task->mailbox().post(task, [task, error = std::move(error), body = std::move(body)] {
    task->markCompleted(error);
    if (task->isDownload()) {
      deliverDownloadEnd(task, error);
    } else {
      deliverDataEnd(task, body, error);
    }
    task->session()->taskEnded(task.get());
  });
}

net::TransferCallbacks callbacksFor(SessionCore& core, const Ref<NSURLSessionTask>& task) {
  net::TransferCallbacks cb;
  cb.on_response = [task](const net::Response& r) {
    task->noteResponse(responseFrom(r), r.expected_length);
    return net::ResponseAction::Proceed;
  };
  bool wantsProgress = task->isDownload() && answers(core.delegate(), selWriteData());
  cb.on_progress = [task, wantsProgress](const net::Progress& p) {
    task->noteBytes(p.total);
    if (wantsProgress) queueProgress(task, p);
  };
  cb.on_complete = [task, wantsProgress](net::Outcome outcome) {
    if (wantsProgress) queueProgress(task, net::Progress{0, task->transfer().totalBytes.load(), -1}, true);
    Ref<NSError> error = outcome.error ? urlError(*outcome.error) : nullptr;
    Ref<NSData> body = task->isDownload() ? nullptr : make<NSData>(std::move(outcome.body));
    postEnd(task.get(), std::move(error), std::move(body));
  };
  return cb;
}

}  // namespace

void endTask(SessionCore&, NSURLSessionTask* task, Ref<NSError> error) { postEnd(task, std::move(error), nullptr); }

void runTask(SessionCore& core, NSURLSessionTask* raw) {
  Ref<NSURLSessionTask> task(raw);
  core.noteLive();
  if (const auto& error = core.engines().error()) {
    return endTask(core, task,
                   urlError(NSURLErrorUnknown, "the session has no network thread: " + error->message, addressOf(task)));
  }
  net::Request request;
  if (auto error = engineRequest(task, request)) return endTask(core, task, std::move(error));
  if (task->isDownload()) {
    TempFile file;
    Ref<NSError> error;
    if (!reserveTempFile(file, request.url, error)) return endTask(core, task, std::move(error));
    task->transfer().tempHostPath = file.hostPath;
    task->transfer().tempDevicePath = file.devicePath;
    // The file was made empty just now. Opening it to truncate again would make
    // some file systems (ext4) write it out at close, a file about to be removed.
    request.file = net::FileTarget{file.hostPath, 0, false};
  }
  auto started = core.engines().start(std::move(request), callbacksFor(core, task));
  if (!started) return endTask(core, task, urlError(started.error()));
  task->transfer().engineId.store(started.value());
  // A cancel that came while the transfer was being handed over found no id.
  if (task->state() == NSURLSessionTaskStateCanceling) core.engines().cancel(started.value());
}

}  // namespace net_detail
