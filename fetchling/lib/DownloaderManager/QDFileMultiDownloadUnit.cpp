#include "QDFileMultiDownloadUnit.h"

#include "ByteRanges.h"
#include "DefaultNames.h"
#include "DownloadErrors.h"
#include "HeaderMasking.h"
#include "foundation/Dispatch.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/RunLoop.h"

RT_DEFINE_CLASS(QDFileMultiDownloadUnit) {
  using U = QDFileMultiDownloadUnit;
  b.method<&U::startImpl>("startMultiDownload");
  b.method<&U::cancelImpl>("cancel");
  b.method<&U::probeImpl>("_getFileTotalLengthWithURL:completion:");
  b.method<&U::progressImpl>("multiDownloadProgress:");
  b.method<&U::finishedImpl>("multiDownloadDidFinished:");
  b.method<&U::failedImpl>("multiDownloadDidFailWithError:");
  b.method<&U::url>("url");
  b.method<&U::setUrl>("setUrl:");
  b.method<&U::outputPath>("outputPath");
  b.method<&U::setOutputPath>("setOutputPath:");
  b.method<&U::delegate>("delegate");
  b.method<&U::setDelegate>("setDelegate:");
  b.ivar<&U::_url>("_url");
  b.ivar<&U::_outputPath>("_outputPath");
}

namespace {

SEL selTaskProgress() { return sel("downloadTaskProgress:"); }
SEL selTaskFinished() { return sel("downloadTaskDidFinishWithSavePath:"); }
SEL selTaskFailed() { return sel("downloadTaskDidFailWithError:"); }

bool delegateAnswers(const Ref<NSObject>& o, SEL s) { return o && respondsToSelector(o, s); }

void logHeaders(NSURLResponse* response) {
  if (auto http = kindCast<NSHTTPURLResponse>(response)) {
    NSLog("allHeaderFields:%@", qd::maskedHeaders(http->allHeaderFields()).get());
  }
}

bool isEnd(QDFileMultiDownloadUnit::State s) {
  using S = QDFileMultiDownloadUnit::State;
  return s == S::Finished || s == S::Failed || s == S::Cancelled;
}

}  // namespace

Ref<QDFileMultiDownloadUnit> QDFileMultiDownloadUnit::initWithURL(id url) {
  auto unit = make<QDFileMultiDownloadUnit>();
  unit->_url = url;
  return unit;
}

Ref<NSString> QDFileMultiDownloadUnit::outputPath() const {
  std::lock_guard hold(lock_);
  return _outputPath;
}

void QDFileMultiDownloadUnit::setOutputPath(NSString* path) {
  Ref<NSString> copy = path ? ns(path->str()) : nullptr;
  std::lock_guard hold(lock_);
  _outputPath = copy;
}

QDFileMultiDownloadUnit::State QDFileMultiDownloadUnit::state() const {
  std::lock_guard hold(lock_);
  return state_;
}

bool QDFileMultiDownloadUnit::end(State state) {
  Ref<QDFileMultiDownloadCenter> center;
  Ref<NSURLSessionTask> probe;
  {
    std::lock_guard hold(lock_);
    if (isEnd(state_)) return false;
    state_ = state;
    center = std::move(center_);
    probe = std::move(probeTask_);
    center_ = nullptr;
    probeTask_ = nullptr;
  }
  if (state == State::Cancelled) {
    if (probe) probe->cancel();
    if (center) center->cancel();
  }
  return true;
}

// ---- Start ----------------------------------------------------------------------

void QDFileMultiDownloadUnit::startImpl() {
  FDN_ASSERT_MAIN_THREAD();
  Ref<NSURL> url = kindCast<NSURL>(_url.get());
  Ref<NSString> path;
  {
    std::lock_guard hold(lock_);
    if (state_ != State::Created) return;
    state_ = State::Probing;
    if (url && !_outputPath) _outputPath = qd::timestampPath(NSDate::date());
    path = _outputPath;
  }
  if (!url) {
    std::string what = _url ? std::string("a ") + class_getName(_url->isa()) + ", not an address" : "no address";
    return failSoon(qd::downloadError(qd::kDownloadErrorNoAddress, "nothing to download: the url is " + what));
  }
  // An earlier file at the output path goes; a folder stays (the center reports it).
  NSFileManager::defaultManager()->removeFileAtPath(path, nullptr);
  Ref<QDFileMultiDownloadUnit> self(this);
  getFileTotalLength(url->absoluteString(), block<void(long long, NSError*)>([self](long long length, NSError* e) {
                                              self->probed(length, e);
                                            }));
}

void QDFileMultiDownloadUnit::failSoon(Ref<NSError> error) {
  Ref<QDFileMultiDownloadUnit> self(this);
  dispatch_async(dispatch_get_main_queue(),
                 [self, error] { msg<void>(self, "multiDownloadDidFailWithError:", error.get()); });
}

void QDFileMultiDownloadUnit::keepProbe(Ref<NSURLSessionTask> task) {
  std::lock_guard hold(lock_);
  if (state_ == State::Probing) probeTask_ = std::move(task);
}

// ---- Length probe ---------------------------------------------------------------

void QDFileMultiDownloadUnit::probeImpl(NSString* urlString, QDProbeCompletion* completion) {
  Ref<QDProbeCompletion> done(completion);
  Ref<NSURL> url = NSURL::URLWithString(urlString);
  if (!url) {
    return callBlock(done.get(), -1LL,
                     qd::downloadError(qd::kDownloadErrorNoAddress, "not an address: " + textOf(urlString)).get());
  }
  auto request = NSMutableURLRequest::requestWithURL(url);
  request->setHTTPMethod(ns("HEAD"));
  Ref<QDFileMultiDownloadUnit> self(this);
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
      request, block<void(NSData*, NSURLResponse*, NSError*)>([self, url, done](NSData*, NSURLResponse* response,
                                                                                 NSError* error) {
        logHeaders(response);
        std::string address = url->textWithoutQuery();
        if (error) {
          return callBlock(done.get(), -1LL,
                           qd::downloadError(qd::kDownloadErrorProbeFailed, "the length probe of " + address +
                                                                                " failed", error).get());
        }
        auto http = kindCast<NSHTTPURLResponse>(response);
        long status = http ? http->statusCode() : 0;
        bool success = status >= 200 && status < 300;
        if (success && http->expectedContentLength() >= 0) {
          return callBlock(done.get(), http->expectedContentLength(), static_cast<NSError*>(nullptr));
        }
        if (success || status == 405 || status == 501) return self->probeWithRangedGet(url, done);
        callBlock(done.get(), -1LL,
                  qd::downloadError(qd::kDownloadErrorProbeFailed, "the server answered the length probe (HEAD) of " +
                                                                       address + " with status " +
                                                                       std::to_string(status)).get());
      }));
  keepProbe(task);
  task->resume();
}

void QDFileMultiDownloadUnit::probeWithRangedGet(Ref<NSURL> url, Ref<QDProbeCompletion> done) {
  if (state() != State::Probing) return;
  auto request = NSMutableURLRequest::requestWithURL(url);
  request->setValue(ns("bytes=0-0"), ns("Range"));
  // A download task: a server that ignores Range sends the whole file, which
  // then goes to a temporary file rather than into memory.
  auto task = NSURLSession::sharedSession()->downloadTaskWithRequest(
      request, block<void(NSURL*, NSURLResponse*, NSError*)>([url, done](NSURL*, NSURLResponse* response,
                                                                          NSError* error) {
        logHeaders(response);
        std::string address = url->textWithoutQuery();
        if (error) {
          return callBlock(done.get(), -1LL,
                           qd::downloadError(qd::kDownloadErrorProbeFailed, "the length probe (GET bytes=0-0) of " +
                                                                                address + " failed", error).get());
        }
        auto http = kindCast<NSHTTPURLResponse>(response);
        long status = http ? http->statusCode() : 0;
        std::string range = http ? textOf(http->valueForHTTPHeaderField(ns("Content-Range"))) : "";
        auto total = qd::contentRangeTotal(range);
        if (status == 206 && total) return callBlock(done.get(), *total, static_cast<NSError*>(nullptr));
        callBlock(done.get(), -1LL,
                  qd::downloadError(qd::kDownloadErrorNoLength,
                                    "neither HEAD nor a GET of bytes=0-0 told the length of " + address +
                                        " (status " + std::to_string(status) + ", Content-Range '" + range + "')")
                      .get());
      }));
  keepProbe(task);
  task->resume();
}

void QDFileMultiDownloadUnit::probed(long long length, NSError* error) {
  if (error) return failSoon(Ref<NSError>(error));
  Ref<QDFileMultiDownloadCenter> center;
  Ref<NSString> path;
  {
    std::lock_guard hold(lock_);
    if (state_ != State::Probing) return;  // cancelled meanwhile
    state_ = State::Transferring;
    probeTask_ = nullptr;
    center_ = make<QDFileMultiDownloadCenter>();
    center_->setDelegate(this);
    center = center_;
    path = _outputPath;
  }
  center->multiDownloadWithFileLength(length, kindCast<NSURL>(_url.get()), path);
}

// ---- Reports from the center, on the main thread -------------------------------

void QDFileMultiDownloadUnit::progressImpl(double progress) {
  if (state() != State::Transferring) return;
  auto d = delegate();
  if (delegateAnswers(d, selTaskProgress())) msg<void>(d, selTaskProgress(), progress);
}

void QDFileMultiDownloadUnit::finishedImpl(NSString* path) {
  if (!end(State::Finished)) return;
  auto d = delegate();
  if (delegateAnswers(d, selTaskFinished())) msg<void>(d, selTaskFinished(), path);
}

void QDFileMultiDownloadUnit::failedImpl(NSError* error) {
  if (!end(State::Failed)) return;
  auto d = delegate();
  if (delegateAnswers(d, selTaskFailed())) msg<void>(d, selTaskFailed(), error);
}

void QDFileMultiDownloadUnit::cancelImpl() {
  FDN_ASSERT_MAIN_THREAD();
  end(State::Cancelled);
}
