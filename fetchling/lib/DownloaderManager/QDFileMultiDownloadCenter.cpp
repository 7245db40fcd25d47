#include "QDFileMultiDownloadCenter.h"

#include <sys/stat.h>

#include <cmath>
#include <vector>

#include "DownloadErrors.h"
#include "DownloadSettings.h"
#include "HeaderMasking.h"
#include "foundation/Dispatch.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSNumber.h"
#include "foundation/core/DevicePath.h"
#include "net/NSURLError.h"
#include "net/NSURLSessionConfiguration.h"

RT_DEFINE_CLASS(QDFileMultiDownloadCenter) {
  using C = QDFileMultiDownloadCenter;
  b.method<&C::multiDownloadImpl>("multiDownloadWithFileLength:url:filePath:");
  b.method<&C::sessionImpl>("session");
  b.method<&C::cancelImpl>("cancel");
  b.method<&C::didFinishDownloadingImpl>("URLSession:downloadTask:didFinishDownloadingToURL:");
  b.method<&C::didCompleteImpl>("URLSession:task:didCompleteWithError:");
  b.method<&C::delegate>("delegate");
  b.method<&C::setDelegate>("setDelegate:");
  b.method<&C::totalFileLength>("totalFileLength");
  b.method<&C::divideLength>("divideLength");
  b.method<&C::finishedLength>("finishedLength");
  b.method<&C::filePath>("filePath");
  b.method<&C::fileHandle>("fileHandle");
  b.method<&C::queue>("queue");
  b.method<&C::lock>("lock");
  b.ivar<&C::_totalFileLength>("_totalFileLength");
  b.ivar<&C::_divideLength>("_divideLength");
  b.ivar<&C::_finishedLength>("_finishedLength");
  b.ivar<&C::_filePath>("_filePath");
  b.ivar<&C::_fileHandle>("_fileHandle");
  b.ivar<&C::_queue>("_queue");
  b.ivar<&C::_session>("_session");
  b.ivar<&C::_lock>("_lock");
}

namespace {

SEL selProgress() { return sel("multiDownloadProgress:"); }
SEL selFinished() { return sel("multiDownloadDidFinished:"); }
SEL selFailed() { return sel("multiDownloadDidFailWithError:"); }

bool answers(const Ref<NSObject>& o, SEL s) { return o && respondsToSelector(o, s); }

// NSLock held for a scope.
class Hold {
 public:
  explicit Hold(NSLock* lock) : lock_(lock) { lock_->lock(); }
  ~Hold() { lock_->unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  NSLock* lock_;
};

long long fileSize(NSURL* location) {
  struct stat st {};
  if (!location || ::stat(fdn::toHost(location->pathText()).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// The queue runs two operations at a time: pieces are written one after
// another whatever it does (a file takes one buffered write at a time), and
// threads of the shared pool stay free for other work.
constexpr long kQueueWidth = 2;

// Ranges asked for and not yet written, at most: enough to keep every
// connection (or HTTP/2 stream) of the session busy, and a bound on the tasks,
// temporary files and queued operations a download holds, whatever its length.
constexpr std::size_t kRangesAhead = 64;

QDFileMultiDownloadCenter::QDFileMultiDownloadCenter() : _queue(make<NSOperationQueue>()), _lock(make<NSLock>()) {
  _queue->setMaxConcurrentOperationCount(kQueueWidth);
}

long long QDFileMultiDownloadCenter::divideLength() const {
  Hold hold(_lock);
  return _divideLength;
}

long long QDFileMultiDownloadCenter::finishedLength() const {
  Hold hold(_lock);
  return _finishedLength;
}

Ref<NSFileHandle> QDFileMultiDownloadCenter::fileHandle() const {
  Hold hold(_lock);
  return _fileHandle;
}

// ---- Start ----------------------------------------------------------------------

void QDFileMultiDownloadCenter::multiDownloadImpl(long long length, NSURL* url, NSString* filePath) {
  {
    Hold hold(_lock);
    if (phase_ != Phase::Idle) return;  // started before, or cancelled before it began
    phase_ = Phase::Transferring;
    _totalFileLength = length;
    _filePath = filePath ? ns(filePath->str()) : nullptr;
    url_ = url;
    ledger_ = qd::RangeLedger(length > 0 ? length : 0);
  }
  if (!url) return fail(qd::downloadError(qd::kDownloadErrorNoAddress, "no address to download from"));
  if (!_filePath) return fail(qd::downloadError(qd::kDownloadErrorFileFailed, "no output path"));
  if (length < 0) {
    return fail(qd::downloadError(qd::kDownloadErrorNoLength, "the length of " + url->textWithoutQuery() +
                                                                  " is unknown"));
  }
  if (auto error = prepareFile(length)) return fail(error);
  if (length == 0) return finish();
  Ref<QDFileMultiDownloadCenter> self(this);
  _queue->addOperationWithFunction([self] { self->planRanges(); });
}

Ref<NSError> QDFileMultiDownloadCenter::prepareFile(long long length) {
  auto files = NSFileManager::defaultManager();
  const std::string& path = _filePath->str();
  // Only a file (or a link) is replaced; a folder at the path is never removed.
  Ref<NSError> removeError;
  if (files->attributesOfItemAtPath(_filePath, nullptr) && !files->removeFileAtPath(_filePath, &removeError))
    return qd::downloadError(qd::kDownloadErrorFileFailed, "cannot write " + path, removeError.get());
  bool isFolder = false;
  if (!files->fileExistsAtPathIsDirectory(ns(folderOf(path)), &isFolder) || !isFolder) {
    return qd::downloadError(qd::kDownloadErrorFileFailed,
                             "cannot create " + path + ": the folder " + folderOf(path) + " does not exist");
  }
  if (auto error = checkFreeSpace(length)) return error;
  if (!files->createFileAtPath(_filePath, nullptr, nullptr)) {
    return qd::downloadError(qd::kDownloadErrorFileFailed, "cannot create " + path);
  }
  auto handle = NSFileHandle::fileHandleForWritingAtPath(_filePath);
  if (!handle) return qd::downloadError(qd::kDownloadErrorFileFailed, "cannot open " + path + " for writing");
  if (auto error = handle->tryTruncate(static_cast<unsigned long long>(length))) {
    handle->tryClose();
    return qd::downloadError(qd::kDownloadErrorFileFailed, "cannot size " + path, error);
  }
  Hold hold(_lock);
  _fileHandle = handle;
  return nullptr;
}

// The file is sized sparsely, so a length the volume cannot hold would only
// fail at the first write that finds the disk full, after downloading that
// far; a server naming a length of exabytes is refused here, before any range.
Ref<NSError> QDFileMultiDownloadCenter::checkFreeSpace(long long length) {
  std::string folder = folderOf(_filePath->str());
  auto volume = NSFileManager::defaultManager()->attributesOfFileSystemForPath(ns(folder), nullptr);
  auto free = volume ? kindCast<NSNumber>(volume->objectForKey(NSFileSystemFreeSize)) : nullptr;
  if (!free || length <= free->longLongValue()) return nullptr;  // unknown: let the writes tell
  return qd::downloadError(qd::kDownloadErrorNoSpace, "cannot download " + std::to_string(length) + " bytes to " +
                                                          _filePath->str() + ": only " +
                                                          std::to_string(free->longLongValue()) + " bytes are free there");
}

void QDFileMultiDownloadCenter::planRanges() {
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    _divideLength = _totalFileLength;
  }
  requestMoreRanges();
}

void QDFileMultiDownloadCenter::requestMoreRanges() {
  std::vector<std::size_t> due;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    while (rangesOpen_ < kRangesAhead && nextRange_ < ledger_.count()) {
      due.push_back(nextRange_++);
      ++rangesOpen_;
    }
  }
  Ref<QDFileMultiDownloadCenter> self(this);
  for (std::size_t i : due) _queue->addOperationWithFunction([self, i] { self->requestRange(i); });
}

Ref<NSURLSession> QDFileMultiDownloadCenter::sessionImpl() {
  std::lock_guard once(sessionOnce_);
  if (_session) return _session;
  qd::DownloadSettings settings = qd::downloadSettings();
  auto config = NSURLSessionConfiguration::defaultSessionConfiguration();
  config->setTimeoutIntervalForRequest(settings.requestTimeout);
  if (settings.connectionsPerHost > 0) config->setHTTPMaximumConnectionsPerHost(settings.connectionsPerHost);
  auto current = NSOperationQueue::currentQueue();
  _session = NSURLSession::sessionWithConfiguration(config, this, current ? current.get() : _queue.get());
  return _session;
}

void QDFileMultiDownloadCenter::requestRange(std::size_t index) {
  qd::ByteRange range;
  Ref<NSURL> url;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    range = ledger_.range(index);
    url = url_;
  }
  auto request = NSMutableURLRequest::requestWithURL(url);
  request->setValue(ns(range.header()), ns("Range"));
  NSLog("requestHeader:%@", qd::maskedHeaders(request->allHTTPHeaderFields()).get());
  auto task = session()->downloadTaskWithRequest(request);
  if (!task) return;  // the session was invalidated: the download has ended
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    inFlight_[task->taskIdentifier()] = index;
  }
  task->resume();
}

// ---- Pieces -----------------------------------------------------------------------

std::optional<std::size_t> QDFileMultiDownloadCenter::takeTaskRange(unsigned long taskIdentifier) {
  Hold hold(_lock);
  auto it = inFlight_.find(taskIdentifier);
  if (it == inFlight_.end() || phase_ != Phase::Transferring) return std::nullopt;
  std::size_t index = it->second;
  inFlight_.erase(it);
  return index;
}

void QDFileMultiDownloadCenter::didFinishDownloadingImpl(NSURLSession*, NSURLSessionDownloadTask* task,
                                                         NSURL* location) {
  if (!task) return;
  if (auto index = takeTaskRange(task->taskIdentifier())) writePiece(*index, task, location);
}

void QDFileMultiDownloadCenter::didCompleteImpl(NSURLSession*, NSURLSessionTask* task, NSError* error) {
  if (!task) return;
  // A task that handed over its body was dealt with already; one that is still
  // listed ended without a body.
  auto index = takeTaskRange(task->taskIdentifier());
  if (!index) return;
  std::string reason = error ? error->text() : "the transfer ended without a body";
  rangeFailed(*index, reason);
}

void QDFileMultiDownloadCenter::writePiece(std::size_t index, NSURLSessionDownloadTask* task, NSURL* location) {
  qd::ByteRange range;
  long long total;
  {
    Hold hold(_lock);
    if (ledger_.written(index)) return;  // a duplicate of a range already written
    range = ledger_.range(index);
    total = _totalFileLength;
  }
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  qd::PieceReply reply;
  reply.status = http ? http->statusCode() : 0;
  if (auto named = http ? http->valueForHTTPHeaderField(ns("Content-Range")) : nullptr) reply.contentRange = named->str();
  reply.bodyBytes = fileSize(location);
  if (auto wrong = qd::checkPiece(range, total, reply); !wrong.empty()) return rangeFailed(index, wrong);

  // Read once and written with one positioned copy, outside the lock: no
  // buffer of the piece passes through here.
  auto body = NSFileHandle::fileHandleForReadingAtPath(location->path());
  if (!body) return rangeFailed(index, "the body of " + range.header() + " could not be opened");
  Ref<NSFileHandle> handle = fileHandle();
  if (auto error = handle->tryWriteFileAt(static_cast<unsigned long long>(range.first), body,
                                          static_cast<std::size_t>(range.length()))) {
    return fail(qd::downloadError(qd::kDownloadErrorFileFailed, "cannot write " + range.header() + " to " +
                                                                    _filePath->str(), error));
  }
  bool complete;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || !ledger_.markWritten(index)) return;
    --rangesOpen_;
    _finishedLength = ledger_.writtenBytes();
    complete = ledger_.complete();
    if (!complete) postProgress(ledger_.progress());
  }
  if (complete) return finish();
  requestMoreRanges();
}

void QDFileMultiDownloadCenter::rangeFailed(std::size_t index, const std::string& reason) {
  int failures;
  qd::ByteRange range;
  Ref<NSURL> url;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || ledger_.written(index)) return;
    failures = ledger_.noteFailure(index);
    range = ledger_.range(index);
    url = url_;
  }
  int allowed = qd::downloadSettings().retries;
  if (failures <= allowed) return retryLater(index, failures);
  fail(qd::downloadError(qd::kDownloadErrorRangeFailed, "the range " + range.header() + " of " +
                                                            url->textWithoutQuery() + " failed " +
                                                            std::to_string(failures) + " times; last: " + reason));
}

void QDFileMultiDownloadCenter::retryLater(std::size_t index, int failures) {
  double pause = qd::downloadSettings().firstRetryPause * std::ldexp(1.0, failures - 1);
  Ref<QDFileMultiDownloadCenter> self(this);
  dispatch_after_seconds(pause, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, index] {
    self->queue()->addOperationWithFunction([self, index] { self->requestRange(index); });
  });
}

// ---- Ends -------------------------------------------------------------------------

void QDFileMultiDownloadCenter::finish() {
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    phase_ = Phase::Ended;
  }
  Ref<NSError> closeError;
  if (auto handle = fileHandle()) closeError = handle->tryClose();
  if (closeError) {
    closeUp(false);
    return postFailure(qd::downloadError(qd::kDownloadErrorFileFailed, "cannot finish " + _filePath->str(),
                                         closeError));
  }
  closeUp(true);
  postFinish();
}

void QDFileMultiDownloadCenter::fail(Ref<NSError> error) {
  {
    Hold hold(_lock);
    if (phase_ == Phase::Ended) return;
    phase_ = Phase::Ended;
  }
  closeUp(false);
  postFailure(std::move(error));
}

void QDFileMultiDownloadCenter::cancelImpl() {
  {
    Hold hold(_lock);
    if (phase_ == Phase::Ended) return;
    phase_ = Phase::Ended;
  }
  closeUp(false);
}

void QDFileMultiDownloadCenter::closeUp(bool keepFile) {
  Ref<NSURLSession> session;
  Ref<NSFileHandle> handle;
  {
    std::lock_guard once(sessionOnce_);
    session = _session;
  }
  {
    Hold hold(_lock);
    handle = _fileHandle;
    inFlight_.clear();
  }
  if (session) session->invalidateAndCancel();
  if (handle) handle->tryClose();
  if (!keepFile && _filePath) NSFileManager::defaultManager()->removeFileAtPath(_filePath, nullptr);
}

// ---- Reports, on the main thread ------------------------------------------------

void QDFileMultiDownloadCenter::postProgress(double progress) {
  if (!answers(delegate(), selProgress())) return;
  Ref<QDFileMultiDownloadCenter> self(this);
  dispatch_async(dispatch_get_main_queue(), [self, progress] {
    auto d = self->delegate();
    if (answers(d, selProgress())) msg<void>(d, selProgress(), progress);
  });
}

void QDFileMultiDownloadCenter::postFinish() {
  auto d = delegate();
  if (!answers(d, selProgress()) || !answers(d, selFinished())) return;
  Ref<QDFileMultiDownloadCenter> self(this);
  dispatch_async(dispatch_get_main_queue(), [self] {
    auto d = self->delegate();
    if (!d) return;
    if (answers(d, selProgress())) msg<void>(d, selProgress(), 1.0);
    if (answers(d, selFinished())) msg<void>(d, selFinished(), self->filePath().get());
  });
}

void QDFileMultiDownloadCenter::postFailure(Ref<NSError> error) {
  Ref<QDFileMultiDownloadCenter> self(this);
  dispatch_async(dispatch_get_main_queue(), [self, error] {
    auto d = self->delegate();
    if (answers(d, selFailed())) msg<void>(d, selFailed(), error.get());
  });
}
