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
  const bool placed = t.placement && t.placement->taken.load();
  Ref<NSURL> location = error ? nullptr : NSURL::fileURLWithPath(placed ? t.placement->devicePath : t.tempDevicePath);
  // The bytes of a cut task stay for whoever takes up its resume data.
  bool keep = error && downloadTask->resumeData();
  if (downloadTask->handler()) {
    (*downloadTask->handler())(location.get(), response.get(), error.get());
    if (!keep) removeTempFile(t.tempHostPath);
    return;
  }
  auto delegate = task->session()->delegate();
  if (location && answers(delegate, selFinishDownloading())) {
    msg<void>(delegate, selFinishDownloading(), task->session(), task.get(), location.get());
  }
  if (!keep) removeTempFile(t.tempHostPath);
  if (answers(delegate, selComplete())) msg<void>(delegate, selComplete(), task->session(), task.get(), error.get());
}

std::string trimmedField(const net::Response& r, std::string_view name) {
  std::string v(r.headers.find(name).value_or(""));
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
  std::size_t start = v.find_first_not_of(" \t");
  return start == std::string::npos ? "" : v.substr(start);
}

// The validator that proves a later reply is of this one's version: a strong
// ETag, else Last-Modified; "" when it names neither.
std::string validatorOf(const net::Response& r) {
  std::string etag = trimmedField(r, "ETag");
  if (!etag.empty() && !etag.starts_with("W/")) return etag;
  return trimmedField(r, "Last-Modified");
}

// Why a reply cannot continue the bytes a resumed task holds; "" when it can
// (or when it replaces them: not a 206).
std::string refusalOf(const TaskTransfer& t, const net::Response& r) {
  if (!t.resumedFrom || r.status != 206) return "";
  const ResumeData& from = *t.resumedFrom;
  std::int64_t expected = from.first + from.held;
  if (t.replyFirst != expected) {
    return "the reply to a resumed download starts at byte " + std::to_string(t.replyFirst) + ", not " +
           std::to_string(expected);
  }
  if (trimmedField(r, "ETag") != from.validator && trimmedField(r, "Last-Modified") != from.validator) {
    return "the reply to a resumed download does not name the version " + from.validator + " it continues";
  }
  return "";
}

// What a download task cut by the network leaves to be continued; nil when
// nothing can be (no body yet, a reply that names no validator, another end).
Ref<NSData> resumeDataFor(NSURLSessionTask* task, const net::Outcome& outcome) {
  const TaskTransfer& t = task->transfer();
  if (!task->isDownload() || !outcome.error || !outcome.response || !t.refusal.empty()) return nullptr;
  if (t.placement && t.placement->taken.load()) return nullptr;  // its client knows what its file holds
  if (outcome.error->code != net::ErrorCode::ConnectionLost && outcome.error->code != net::ErrorCode::TimedOut) {
    return nullptr;
  }
  const net::Response& r = *outcome.response;
  if (r.status != 200 && r.status != 206) return nullptr;
  ResumeData data;
  data.validator = validatorOf(r);
  data.held = t.heldBytes.load() + outcome.bytes_received;
  bool continued = t.resumedFrom && t.heldBytes.load() > 0;
  data.first = continued ? t.resumedFrom->first : t.replyFirst;
  data.last = t.replyLast;
  if (data.validator.empty() || data.held <= 0 || (data.last >= 0 && data.first + data.held > data.last)) return nullptr;
  auto request = task->originalRequest();
  data.url = request->URL()->text();
  for (const auto& [name, value] : request->fields()) {
    if (!net::header_name_equals(name, "Range") && !net::header_name_equals(name, "If-Range")) {
      data.fields.emplace_back(name, value);
    }
  }
  data.tempHostPath = t.tempHostPath;
  data.tempDevicePath = t.tempDevicePath;
  std::string text = encodeResumeData(data);
  return text.empty() ? nullptr : make<NSData>(std::move(text));
}

// The task's last item on its mailbox: its state, its calls, then the session's count.
void postEnd(NSURLSessionTask* raw, Ref<NSError> error, Ref<NSData> body, Ref<NSData> resumeData = nullptr) {
  Ref<NSURLSessionTask> task(raw);
  if (resumeData) static_cast<NSURLSessionDownloadTask*>(raw)->setResumeData(resumeData);
  if (error && !resumeData) removeTempFile(task->transfer().tempHostPath);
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
    TaskTransfer& t = task->transfer();
    auto span = r.status == 206 ? parseContentRangeSpan(trimmedField(r, "Content-Range")) : std::nullopt;
    t.replyFirst = span ? span->first : 0;
    t.replyLast = span ? span->second : -1;
    if (r.status != 206) t.heldBytes.store(0);  // the reply replaces what was held
    task->noteResponse(responseFrom(r), r.expected_length);
    t.refusal = refusalOf(t, r);
    if (!t.refusal.empty()) return net::ResponseAction::Cancel;
    if (t.placement) {
      auto http = kindCast<NSHTTPURLResponse>(task->response());
      t.placement->taken.store(http && t.placement->accepts(http.get()));
    }
    return net::ResponseAction::Proceed;
  };
  cb.choose_file = [task](const net::Response&) -> std::optional<net::FileTarget> {
    const auto& placement = task->transfer().placement;
    if (!placement || !placement->taken.load()) return std::nullopt;
    return net::FileTarget{placement->devicePath, placement->offset, false, false, placement->fd};
  };
  bool wantsProgress = task->isDownload() && answers(core.delegate(), selWriteData());
  cb.on_progress = [task, wantsProgress](net::Progress p) {
    const auto& placement = task->transfer().placement;
    if (placement && placement->landed && placement->taken.load()) placement->landed(p.total);
    p.total += task->transfer().heldBytes.load();  // a resumed task counts what it held
    task->noteBytes(p.total);
    if (wantsProgress) queueProgress(task, p);
  };
  cb.on_complete = [task, wantsProgress](net::Outcome outcome) {
    if (wantsProgress) queueProgress(task, net::Progress{0, task->transfer().totalBytes.load(), -1}, true);
    const std::string& refusal = task->transfer().refusal;
    Ref<NSError> error = !refusal.empty()   ? urlError(NSURLErrorBadServerResponse, refusal)
                         : outcome.error ? urlError(*outcome.error)
                                         : nullptr;
    Ref<NSData> resumeData = resumeDataFor(task.get(), outcome);
    // The body's file is closed by now: no byte of it is written after this.
    if (auto& placement = task->transfer().placement) placement->release();
    Ref<NSData> body = task->isDownload() ? nullptr : make<NSData>(std::move(outcome.body));
    postEnd(task.get(), std::move(error), std::move(body), std::move(resumeData));
  };
  return cb;
}

}  // namespace

void endTask(SessionCore&, NSURLSessionTask* task, Ref<NSError> error) { postEnd(task, std::move(error), nullptr); }

void runTask(SessionCore& core, NSURLSessionTask* raw) {
  Ref<NSURLSessionTask> task(raw);
  // Counted as under way since its resume (NSURLSession::holdInvalidation).
  if (const auto& error = core.engines().error()) {
    return endTask(core, task,
                   urlError(NSURLErrorUnknown, "the session has no network thread: " + error->message, addressOf(task)));
  }
  net::Request request;
  if (auto error = engineRequest(task, request)) return endTask(core, task, std::move(error));
  TaskTransfer& t = task->transfer();
  if (task->isDownload() && t.resumedFrom) {
    // The body continues the file the cut task left.
    t.tempHostPath = t.resumedFrom->tempHostPath;
    t.tempDevicePath = t.resumedFrom->tempDevicePath;
    request.file = net::FileTarget{t.tempHostPath, t.resumedFrom->held, false, true};
  } else if (task->isDownload()) {
    TempFile file;
    Ref<NSError> error;
    if (!reserveTempFile(core.configuration()->downloadFolder(), file, request.url, error)) {
      return endTask(core, task, std::move(error));
    }
    t.tempHostPath = file.hostPath;
    t.tempDevicePath = file.devicePath;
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
