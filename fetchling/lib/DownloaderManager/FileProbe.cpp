/*
 * Asks a server for a file's length and validators, first by HEAD and, when that is inconclusive,
 * by a one-byte ranged GET. start() makes the session and ask() sends a request with a deadline
 * timer; the completion callback passes the reply to the handler of the current step. That handler
 * ends in answer(), moves on to the GET, or goes through failed(), which waits and asks again.
 * Session callbacks, timers and cancel() may run on different threads, so the mutable state is
 * guarded by lock_, and ended_ turns late arrivals into no-ops.
 */
#include "FileProbe.h"

#include <algorithm>
#include <cmath>

#include "ByteRanges.h"
#include "DownloadErrors.h"
#include "DownloadSettings.h"
#include "HeaderMasking.h"
#include "foundation/Dispatch.h"
#include "foundation/NSLog.h"
#include "net/NSURLError.h"
#include "net/NSURLSessionConfiguration.h"

RT_DEFINE_CLASS(FileProbe) {
  b.method<&FileProbe::didCompleteImpl>("URLSession:task:didCompleteWithError:");
  b.method<&FileProbe::didWriteDataImpl>(
      "URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:");
}

namespace {

void logHeaders(NSHTTPURLResponse* response) {
  if (response) NSLog("allHeaderFields:%@", qd::maskedHeaders(response->allHeaderFields()).get());
}

std::optional<std::string> fieldOf(NSHTTPURLResponse* response, const char* name) {
  auto value = response ? response->valueForHTTPHeaderField(ns(name)) : nullptr;
  if (!value) return std::nullopt;
  return value->str();
}

}  // namespace

void FileProbe::start(NSURL* url, Answer answer) {
  auto settings = qd::downloadSettings();
  auto config = NSURLSessionConfiguration::defaultSessionConfiguration();
  // This bounds the wait for further data; the limit on a whole request is the separate timer set
  // in ask().
  config->setTimeoutIntervalForRequest(settings.requestTimeout);
  config->setLowSpeedLimit(settings.lowSpeedLimit, settings.lowSpeedTime);
  {
    std::lock_guard hold(lock_);
    url_ = url;
    answer_ = std::move(answer);
    session_ = NSURLSession::sessionWithConfiguration(config, this, nullptr);
  }
  ask(Step::Head);
}

// Setting ended_ under the lock makes callbacks and timers that arrive later return early. The
// session is cancelled after the lock is released, since its callbacks take the same lock.
void FileProbe::cancel() {
  Ref<NSURLSession> session;
  {
    std::lock_guard hold(lock_);
    if (ended_) return;
    ended_ = true;
    answer_ = nullptr;
    session = std::move(session_);
    task_ = nullptr;
  }
  if (session) session->invalidateAndCancel();
}

std::string FileProbe::address() const { return url_ ? url_->shownText() : "?"; }

void FileProbe::ask(Step step) {
  Ref<NSURLSession> session;
  {
    std::lock_guard hold(lock_);
    if (ended_) return;
    session = session_;
  }
  auto request = NSMutableURLRequest::requestWithURL(url_);
  Ref<NSURLSessionTask> task;
  if (step == Step::Head) {
    request->setHTTPMethod(ns("HEAD"));
    task = session->dataTaskWithRequest(request);
  } else {
    // One byte is enough: the reply's Content-Range carries the full size, as in "bytes
    // 0-0/26214400".
    request->setValue(ns("bytes=0-0"), ns("Range"));
    // A download task: the body of a server that ignores Range goes to a file,
    // and only until its headers have told what they tell.
    task = session->downloadTaskWithRequest(request);
  }
  if (!task) return;
  unsigned attempt;
  {
    std::lock_guard hold(lock_);
    // Checked again because cancel() may have run while the request was being built; the task is
    // then never resumed.
    if (ended_) return;
    // The GET starts with its own full set of retries, while a repeat of the same step keeps
    // counting.
    if (step != step_) failures_ = 0;
    step_ = step;
    task_ = task;
    why_ = Stop::None;
    attempt = ++attempt_;
  }
  // The timer holds a reference, so the probe can outlive its answer until the last deadline has
  // passed.
  Ref<FileProbe> self(this);
  dispatch_after_seconds(qd::downloadSettings().probeTimeout,
                         dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                         [self, attempt] { self->expire(attempt); });
  // Resumed after task_ is stored, because the callbacks ignore a task that is not the current
  // one.
  task->resume();
}

void FileProbe::askLater(Step step, double pause) {
  Ref<FileProbe> self(this);
  dispatch_after_seconds(pause, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                         [self, step] { self->ask(step); });
}

void FileProbe::expire(unsigned attempt) {
  Ref<NSURLSessionTask> task;
  {
    std::lock_guard hold(lock_);
    // Timers are not cancelled, so the number tells them apart: the timer of attempt 1 does
    // nothing once attempt 2 is out.
    if (ended_ || attempt != attempt_ || !task_) return;
    why_ = Stop::Deadline;
    task = task_;
  }
  task->cancel();
}

void FileProbe::didWriteDataImpl(NSURLSession*, NSURLSessionDownloadTask* task, long long, long long, long long) {
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  // A 206 is left to finish, as its body should be a single byte. Another status may bring the
  // whole file, so that transfer is stopped once data starts to arrive.
  if (!http || http->statusCode() == 206) return;
  {
    std::lock_guard hold(lock_);
    if (ended_ || task != task_.get() || why_ != Stop::None) return;
    why_ = Stop::Told;  // the headers tell all; the body is not needed
  }
  task->cancel();
}

void FileProbe::didCompleteImpl(NSURLSession*, NSURLSessionTask* task, NSError* error) {
  Step step;
  Stop why;
  {
    std::lock_guard hold(lock_);
    if (ended_ || task != task_.get()) return;
    task_ = nullptr;
    step = step_;
    why = why_;
  }
  // The head is the whole answer: a body that stalls, breaks or is cut off
  // after it tells nothing more, and asking again would fetch the same head.
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  // With a response in hand the transport error is dropped, so the cancellation made by
  // didWriteDataImpl does not count as a failure.
  Ref<NSError> cause = http ? nullptr : Ref<NSError>(error);
  // The task's own error would be the cancellation made by expire(); the retry rules are given a
  // timeout instead.
  if (!http && why == Stop::Deadline) {
    cause = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut,
                                     "no whole answer within " + std::to_string(qd::downloadSettings().probeTimeout) +
                                         " s");
  }
  logHeaders(http.get());
  if (!cause && !http) cause = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadServerResponse, "no HTTP reply");
  // From here exactly one of the reply and the cause is set, which lets the handlers use the reply
  // unchecked once they have ruled out an error.
  if (step == Step::Head) return headAnswered(http.get(), cause.get());
  getAnswered(http.get(), cause.get());
}

void FileProbe::headAnswered(NSHTTPURLResponse* http, NSError* error) {
  std::string what = "the length probe (HEAD) of " + address();
  Ref<FileProbe> self(this);
  auto askRanged = [self] { self->ask(Step::RangedGet); };
  if (error) {
    auto j = qd::judgeTransportError(error, what);
    if (j.verdict == qd::Verdict::Halt) return answer({}, qd::downloadError(qd::kDownloadErrorProbeFailed, j.reason));
    // When the retries run out, a failing HEAD falls back to the GET instead of ending the probe.
    return failed(Step::Head, j, askRanged);
  }
  long status = http->statusCode();
  if (status >= 200 && status < 300) {
    // A length of 0 or none is not believed: signed addresses and some
    // servers answer HEAD so for files that have bytes.
    if (http->expectedContentLength() <= 0) return ask(Step::RangedGet);
    qd::FileIdentity file = qd::identityOf(http);
    file.total = http->expectedContentLength();
    return answer(file, nullptr);
  }
  // Addresses signed for GET only refuse HEAD: the GET decides.
  if (status == 403 || status == 405 || status == 501) return ask(Step::RangedGet);
  auto j = qd::judgeStatus(status, fieldOf(http, "Retry-After"), what);
  if (j.verdict == qd::Verdict::Retry) return failed(Step::Head, j, askRanged);
  answer({}, qd::downloadError(qd::kDownloadErrorProbeFailed, j.reason));
}

void FileProbe::getAnswered(NSHTTPURLResponse* http, NSError* error) {
  std::string what = "the length probe (GET bytes=0-0) of " + address();
  Ref<FileProbe> self(this);
  // Builds the callback for failed() to run after the last retry. There is no further step after
  // the GET, so it reports the reason as the final error.
  auto giveUp = [self, what](const std::string& reason) {
    return [self, reason] { self->answer({}, qd::downloadError(qd::kDownloadErrorProbeFailed, reason)); };
  };
  if (error) {
    auto j = qd::judgeTransportError(error, what);
    if (j.verdict == qd::Verdict::Halt) return answer({}, qd::downloadError(qd::kDownloadErrorProbeFailed, j.reason));
    return failed(Step::RangedGet, j, giveUp(j.reason));
  }
  long status = http->statusCode();
  auto range = fieldOf(http, "Content-Range");
  long long total = range ? qd::contentRangeTotal(*range).value_or(-1) : -1;
  qd::FileIdentity file = qd::identityOf(http);
  if (status == 206 && total >= 0) {
    file.total = total;
    file.rangesOffered = true;
    return answer(file, nullptr);
  }
  if (status == 416 && total == 0) {
    file.total = 0;  // "bytes */0": confirmed empty
    return answer(file, nullptr);
  }
  // Unlike for HEAD, a length of 0 is accepted here, since a GET states the size of the body it
  // sends.
  if (status == 200 && http->expectedContentLength() >= 0) {
    file.total = http->expectedContentLength();
    file.rangesRefused = true;
    return answer(file, nullptr);
  }
  if (status < 300 || status == 416) {
    return answer({}, qd::downloadError(qd::kDownloadErrorNoLength,
                                        "neither HEAD nor a GET of bytes=0-0 told the length of " + address() +
                                            " (status " + std::to_string(status) + ", Content-Range '" +
                                            range.value_or("") + "')"));
  }
  auto j = qd::judgeStatus(status, fieldOf(http, "Retry-After"), what);
  if (j.verdict == qd::Verdict::Retry) return failed(Step::RangedGet, j, giveUp(j.reason));
  answer({}, qd::downloadError(qd::kDownloadErrorProbeFailed, j.reason));
}

void FileProbe::failed(Step step, const qd::Judgement& judgement, const std::function<void()>& then) {
  qd::DownloadSettings settings = qd::downloadSettings();
  int failures;
  {
    std::lock_guard hold(lock_);
    if (ended_) return;
    failures = ++failures_;
  }
  // With the default 4 retries, failures 1 to 4 wait 0.5, 1, 2 and 4 seconds and the fifth runs
  // the fallback. A longer pause in the judgement replaces the computed one, up to longestPause.
  if (failures > settings.retries) return then();
  double pause = std::max(settings.firstRetryPause * std::ldexp(1.0, failures - 1), judgement.pause);
  askLater(step, std::min(pause, settings.longestPause));
}

// The first caller to set ended_ takes the callback, so a second answer, or one after cancel(), is
// dropped.
void FileProbe::answer(qd::FileIdentity file, Ref<NSError> error) {
  Answer answer;
  Ref<NSURLSession> session;
  {
    std::lock_guard hold(lock_);
    if (ended_) return;
    ended_ = true;
    answer = std::move(answer_);
    session = std::move(session_);
  }
  // Lets the probe go once its last call has run.
  if (session) session->finishTasksAndInvalidate();
  // Called without the lock, so the callback may call cancel() on this probe without deadlocking.
  if (answer) answer(std::move(file), std::move(error));
}
