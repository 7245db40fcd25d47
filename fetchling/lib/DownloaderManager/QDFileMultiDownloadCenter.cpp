#include "QDFileMultiDownloadCenter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "DownloadErrors.h"
#include "DownloadSettings.h"
#include "HeaderMasking.h"
#include "LockHold.h"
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
  b.method<&C::didWriteDataImpl>(
      "URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:");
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

using qd::Hold;

namespace {

SEL selProgress() { return sel("multiDownloadProgress:"); }
SEL selFinished() { return sel("multiDownloadDidFinished:"); }
SEL selFailed() { return sel("multiDownloadDidFailWithError:"); }

bool answers(const Ref<NSObject>& o, SEL s) { return o && respondsToSelector(o, s); }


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

void QDFileMultiDownloadCenter::setFileIdentity(const qd::FileIdentity& identity) {
  Hold hold(_lock);
  if (phase_ == Phase::Idle) identity_ = identity;
}

void QDFileMultiDownloadCenter::multiDownloadImpl(long long length, NSURL* url, NSString* filePath) {
  std::string address = url ? qd::stateAddress(url->text()) : "";
  {
    Hold hold(_lock);
    if (phase_ != Phase::Idle) return;  // started before, or cancelled before it began
    phase_ = Phase::Transferring;
    _totalFileLength = length;
    identity_.total = length;
    _filePath = filePath ? ns(filePath->str()) : nullptr;
    url_ = url;
    ledger_ = qd::RangeLedger(length > 0 ? length : 0);
    if (url && _filePath && length >= 0) {
      resumeIdentity_ = {address, length, qd::kRangeSize, {identity_.etag, identity_.lastModified}};
      keepsState_ = length > 0 && !identity_.rangesRefused && resumeIdentity_.validators.proveSameFile();
      state_ = std::make_unique<qd::ResumeStateFile>(_filePath->str());
    }
  }
  if (!url) return fail(qd::downloadError(qd::kDownloadErrorNoAddress, "no address to download from"));
  if (!_filePath) return fail(qd::downloadError(qd::kDownloadErrorFileFailed, "no output path"));
  if (length < 0) {
    return fail(qd::downloadError(qd::kDownloadErrorNoLength, "the length of " + url->shownText() +
                                                                  " is unknown"));
  }
  if (!takeUpEarlierRun()) {
    if (auto error = prepareFile(length)) return fail(error);
  }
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

bool QDFileMultiDownloadCenter::takeUpEarlierRun() {
  if (!resumes_) {
    state_->discard();
    return false;
  }
  qd::LoadedState loaded = state_->load();
  if (!loaded.found) return false;
  std::string why = loaded.state ? loaded.state->identity.mismatch(resumeIdentity_) : "it is damaged: " + loaded.error;
  if (why.empty() && !keepsState_) why = "the server no longer serves ranges";
  if (why.empty()) why = reopenPartialFile();
  if (why.empty()) {
    Hold hold(_lock);
    if (!ledger_.hold(loaded.state->written)) why = "its ranges lie outside the file";
    _finishedLength = ledger_.writtenBytes();
  }
  if (!why.empty()) {
    NSLog("download state %@ ignored and removed, starting over: %@", ns(state_->devicePath()).get(), ns(why).get());
    state_->discard();
    Hold hold(_lock);
    ledger_ = qd::RangeLedger(resumeIdentity_.total);
    _finishedLength = 0;
    if (auto handle = std::exchange(_fileHandle, nullptr)) handle->tryClose();
    return false;
  }
  NSLog("resuming %@: %lld of %lld bytes are held", ns(resumeIdentity_.address).get(), finishedLength(),
        resumeIdentity_.total);
  return true;
}

std::string QDFileMultiDownloadCenter::reopenPartialFile() {
  struct stat st {};
  std::string host = fdn::toHost(_filePath->str());
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return "the partial file " + _filePath->str() + " is gone";
  }
  if (static_cast<long long>(st.st_size) != resumeIdentity_.total) {
    return "the partial file has " + std::to_string(st.st_size) + " bytes, not " +
           std::to_string(resumeIdentity_.total);
  }
  auto handle = NSFileHandle::fileHandleForWritingAtPath(_filePath);
  if (!handle) return "the partial file " + _filePath->str() + " cannot be opened for writing";
  Hold hold(_lock);
  _fileHandle = handle;
  return "";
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
  bool whole;
  bool complete;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    _divideLength = _totalFileLength;
    whole = identity_.rangesRefused;
    complete = ledger_.complete();
    // A resumed download starts where the earlier run stopped.
    if (!whole && !complete && ledger_.writtenBytes() > 0) {
      postedProgress_ = ledger_.progress();
      postProgress(postedProgress_);
    }
  }
  if (whole) {
    switchToWholeFile(nullptr, true);
    return;
  }
  if (complete) return finish();
  requestMoreRanges();
}

void QDFileMultiDownloadCenter::requestMoreRanges() {
  std::vector<std::size_t> due;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || mode_ != Mode::Ranges) return;
    std::size_t ahead = rangesConfirmed_ || identity_.rangesOffered ? kRangesAhead : 1;
    while (rangesOpen_ < ahead && nextRange_ < ledger_.count()) {
      std::size_t i = nextRange_++;
      if (ledger_.written(i)) continue;  // held from an earlier run
      due.push_back(i);
      ++rangesOpen_;
    }
  }
  Ref<QDFileMultiDownloadCenter> self(this);
  for (std::size_t i : due) _queue->addOperationWithFunction([self, i] { self->requestRange(i); });
}

Ref<NSURLSession> QDFileMultiDownloadCenter::sessionImpl() {
  std::lock_guard once(sessionOnce_);
  // None is made once the download has closed up: it would hold the center
  // as its delegate with nothing left to invalidate it.
  if (_session || sessionClosed_) return _session;
  qd::DownloadSettings settings = qd::downloadSettings();
  auto config = NSURLSessionConfiguration::defaultSessionConfiguration();
  config->setTimeoutIntervalForRequest(settings.requestTimeout);
  config->setLowSpeedLimit(settings.lowSpeedLimit, settings.lowSpeedTime);
  if (settings.connectionsPerHost > 0) config->setHTTPMaximumConnectionsPerHost(settings.connectionsPerHost);
  auto current = NSOperationQueue::currentQueue();
  _session = NSURLSession::sessionWithConfiguration(config, this, current ? current.get() : _queue.get());
  return _session;
}

void QDFileMultiDownloadCenter::requestRange(std::size_t index) {
  qd::ByteRange range;
  Ref<NSURL> url;
  std::string ifRange;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || mode_ != Mode::Ranges) return;
    range = ledger_.range(index);
    url = url_;
    ifRange = identity_.ifRange();
  }
  auto request = NSMutableURLRequest::requestWithURL(url);
  request->setValue(ns(range.header()), ns("Range"));
  // A server whose file is no longer the probe's answers with the whole new
  // file instead of a piece of it, which cannot be mistaken for a piece.
  if (!ifRange.empty()) request->setValue(ns(ifRange), ns("If-Range"));
  NSLog("requestHeader:%@", qd::maskedHeaders(request->allHTTPHeaderFields()).get());
  auto session = this->session();
  auto task = session ? session->downloadTaskWithRequest(request) : nullptr;
  if (!task) return;  // the session was invalidated or never made: the download has ended
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || mode_ != Mode::Ranges) return;
    inFlight_[task->taskIdentifier()] = Flight{index, task, false};
  }
  task->resume();
}

// ---- Pieces -----------------------------------------------------------------------

std::optional<std::size_t> QDFileMultiDownloadCenter::takeTaskRange(unsigned long taskIdentifier) {
  Hold hold(_lock);
  auto it = inFlight_.find(taskIdentifier);
  if (it == inFlight_.end() || phase_ != Phase::Transferring) return std::nullopt;
  std::size_t index = it->second.index;
  inFlight_.erase(it);
  return index;
}

void QDFileMultiDownloadCenter::didFinishDownloadingImpl(NSURLSession*, NSURLSessionDownloadTask* task,
                                                         NSURL* location) {
  if (!task) return;
  bool whole;
  {
    Hold hold(_lock);
    whole = phase_ == Phase::Transferring && wholeTask_ != 0 && wholeTask_ == task->taskIdentifier();
    if (whole) wholeTask_ = 0;
  }
  if (whole) return wholeFileArrived(task, location);
  if (auto index = takeTaskRange(task->taskIdentifier())) writePiece(*index, task, location);
}

void QDFileMultiDownloadCenter::didCompleteImpl(NSURLSession*, NSURLSessionTask* task, NSError* error) {
  if (!task) return;
  bool whole;
  {
    Hold hold(_lock);
    whole = phase_ == Phase::Transferring && wholeTask_ != 0 && wholeTask_ == task->taskIdentifier();
    if (whole) wholeTask_ = 0;
  }
  if (whole) return wholeFileFailed(qd::judgeTransportError(error, "the whole-file request"));
  // A task that handed over its body was dealt with already; one that is still
  // listed ended without a body.
  auto index = takeTaskRange(task->taskIdentifier());
  if (!index) return;
  qd::ByteRange range;
  {
    Hold hold(_lock);
    range = ledger_.range(*index);
  }
  act(*index, qd::judgeTransportError(error, "the range " + range.header()));
}

void QDFileMultiDownloadCenter::act(std::size_t index, const qd::Judgement& judgement) {
  switch (judgement.verdict) {
    case qd::Verdict::Accept:
      return;
    case qd::Verdict::Retry:
    case qd::Verdict::WholeFile:
      return rangeFailed(index, judgement.reason, judgement.pause);
    case qd::Verdict::Halt: {
      Ref<NSURL> url;
      {
        Hold hold(_lock);
        url = url_;
      }
      return fail(qd::downloadError(judgement.code, judgement.reason + " (" + url->shownText() + ")"));
    }
  }
}

void QDFileMultiDownloadCenter::didWriteDataImpl(NSURLSession*, NSURLSessionDownloadTask* task, long long,
                                                 long long written, long long) {
  if (!task) return;
  std::size_t index = 0;
  bool checked = true;
  long long length = 0;
  bool whole;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    whole = mode_ == Mode::WholeFile;
    if (whole) {
      if (task->taskIdentifier() != wholeTask_) return;
    } else {
      auto it = inFlight_.find(task->taskIdentifier());
      if (it == inFlight_.end()) return;
      index = it->second.index;
      checked = it->second.checked;
      it->second.checked = true;
      length = ledger_.range(index).length();
    }
  }
  if (whole) return wholeFileProgress(task, written);
  if (!checked) checkRangeReply(index, task);
  // The body stops being read at the length asked for: no reply can fill the disk.
  if (written > length) {
    stopRange(task->taskIdentifier(), index,
              "a body longer than asked: " + std::to_string(written) + " bytes or more for " + std::to_string(length));
  }
}

void QDFileMultiDownloadCenter::checkRangeReply(std::size_t index, NSURLSessionDownloadTask* task) {
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  if (http && http->statusCode() == 206) {
    bool confirmed;
    {
      Hold hold(_lock);
      confirmed = rangesConfirmed_;
      rangesConfirmed_ = true;
    }
    if (!confirmed) requestMoreRanges();
    return;
  }
  if (!http || http->statusCode() != 200) return;
  qd::ByteRange range;
  qd::FileIdentity probe;
  {
    Hold hold(_lock);
    range = ledger_.range(index);
    probe = identity_;
  }
  qd::RangeReply reply;
  reply.status = 200;
  reply.version = qd::identityOf(http.get());
  auto judgement = qd::judgeRangeReply(range, probe, reply);
  long long length = http->expectedContentLength();
  if (judgement.verdict == qd::Verdict::WholeFile && length >= 0 && length != probe.total) {
    judgement = {qd::Verdict::Halt,
                 std::string(qd::kFileChangedText) + ": the whole file came with " + std::to_string(length) +
                     " bytes, not " + std::to_string(probe.total),
                 qd::kDownloadErrorFileChanged, 0};
  }
  if (judgement.verdict == qd::Verdict::WholeFile) {
    switchToWholeFile(task, false);
    return;
  }
  act(index, judgement);
}

void QDFileMultiDownloadCenter::stopRange(unsigned long taskIdentifier, std::size_t index, const std::string& reason) {
  Ref<NSURLSessionTask> task;
  {
    Hold hold(_lock);
    auto it = inFlight_.find(taskIdentifier);
    if (it == inFlight_.end()) return;
    task = it->second.task;
    inFlight_.erase(it);
  }
  task->cancel();  // its end finds it no longer listed
  rangeFailed(index, reason);
}

void QDFileMultiDownloadCenter::writePiece(std::size_t index, NSURLSessionDownloadTask* task, NSURL* location) {
  qd::ByteRange range;
  qd::FileIdentity probe;
  {
    Hold hold(_lock);
    if (ledger_.written(index)) return;  // a duplicate of a range already written
    range = ledger_.range(index);
    probe = identity_;
  }
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  qd::RangeReply reply;
  reply.status = http ? http->statusCode() : 0;
  if (auto named = http ? http->valueForHTTPHeaderField(ns("Content-Range")) : nullptr) reply.contentRange = named->str();
  if (auto after = http ? http->valueForHTTPHeaderField(ns("Retry-After")) : nullptr) reply.retryAfter = after->str();
  reply.version = qd::identityOf(http.get());
  reply.bodyBytes = fileSize(location);
  auto judgement = qd::judgeRangeReply(range, probe, reply);
  if (judgement.verdict == qd::Verdict::WholeFile) {
    // The body is the whole file already: it is the one request.
    if (switchToWholeFile(nullptr, false)) wholeFileArrived(task, location);
    return;
  }
  if (judgement.verdict != qd::Verdict::Accept) return act(index, judgement);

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
  std::optional<qd::ResumeState> snapshot;
  std::uint64_t sequence = 0;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || !ledger_.markWritten(index)) return;
    rangesConfirmed_ = true;
    --rangesOpen_;
    _finishedLength = ledger_.writtenBytes();
    complete = ledger_.complete();
    if (!complete && ledger_.progress() > postedProgress_) {
      postedProgress_ = ledger_.progress();
      postProgress(postedProgress_);
    }
    if (!complete && keepsState_ && !stateFailed_) {
      snapshot = qd::ResumeState{resumeIdentity_, ledger_.writtenRuns()};
      sequence = ++stateSequence_;
    }
  }
  if (complete) return finish();
  // The bytes are in the file before the state names them, so a kill at any
  // moment leaves a state that claims nothing the file lacks.
  if (snapshot) saveState(sequence, *snapshot);
  requestMoreRanges();
}

void QDFileMultiDownloadCenter::rangeFailed(std::size_t index, const std::string& reason, double serverPause) {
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
  if (failures <= allowed) return retryLater(index, failures, serverPause);
  fail(qd::downloadError(qd::kDownloadErrorRangeFailed, "the range " + range.header() + " of " +
                                                            url->shownText() + " failed " +
                                                            std::to_string(failures) + " times; last: " + reason));
}

void QDFileMultiDownloadCenter::retryLater(std::size_t index, int failures, double serverPause) {
  qd::DownloadSettings settings = qd::downloadSettings();
  double pause = std::max(settings.firstRetryPause * std::ldexp(1.0, failures - 1), serverPause);
  pause = std::min(pause, settings.longestPause);
  Ref<QDFileMultiDownloadCenter> self(this);
  dispatch_after_seconds(pause, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self, index] {
    self->queue()->addOperationWithFunction([self, index] { self->requestRange(index); });
  });
}

void QDFileMultiDownloadCenter::saveState(std::uint64_t sequence, const qd::ResumeState& state) {
  std::string error = state_->save(sequence, state);
  if (error.empty()) return;
  {
    Hold hold(_lock);
    if (std::exchange(stateFailed_, true)) return;
  }
  // The download goes on; only a later resume of it is lost.
  NSLog("download state %@ not written, the download cannot be resumed: %@", ns(state_->devicePath()).get(),
        ns(error).get());
  state_->remove();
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
  if (auto* state = stateFile()) state->remove();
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
  bool keep = keepsForResume(error) && saveFinalState();
  if (keep) {
    NSLog("download of %@ failed; %@ and its state are kept to resume from", ns(resumeIdentity_.address).get(),
          _filePath.get());
  } else if (auto* state = stateFile()) {
    state->remove();
  }
  closeUp(keep);
  postFailure(std::move(error));
}

// A piece written just before the failure may still be on its way into the
// state file on another thread; the failure is reported only once the state
// on disk names every written range, so whoever hears of it finds the partial
// file and its state in agreement. False when the state could not be written.
bool QDFileMultiDownloadCenter::saveFinalState() {
  qd::ResumeState state;
  std::uint64_t sequence;
  {
    Hold hold(_lock);
    state = qd::ResumeState{resumeIdentity_, ledger_.writtenRuns()};
    sequence = ++stateSequence_;
  }
  saveState(sequence, state);
  Hold hold(_lock);
  return !stateFailed_;
}

// Pieces are worth keeping when they are proven to be of the file and the
// failure says nothing against them: the network gave out. A disk that filled
// up gets its space back instead.
bool QDFileMultiDownloadCenter::keepsForResume(NSError* error) const {
  if (!error || error->domainText() != qd::kDownloadErrorDomain) return false;
  if (error->code() != qd::kDownloadErrorRangeFailed) return false;
  Hold hold(_lock);
  return keepsState_ && mode_ == Mode::Ranges && !stateFailed_ && ledger_.writtenBytes() > 0;
}

qd::ResumeStateFile* QDFileMultiDownloadCenter::stateFile() const {
  Hold hold(_lock);
  return state_.get();
}

void QDFileMultiDownloadCenter::cancelImpl() {
  {
    Hold hold(_lock);
    if (phase_ == Phase::Ended) {
      if (finish_ != Finish::Posted) return;
      finish_ = Finish::Withdrawn;
    }
    phase_ = Phase::Ended;
  }
  if (auto* state = stateFile()) state->remove();
  closeUp(false);
}

void QDFileMultiDownloadCenter::closeUp(bool keepFile) {
  Ref<NSURLSession> session;
  Ref<NSFileHandle> handle;
  {
    std::lock_guard once(sessionOnce_);
    session = _session;
    sessionClosed_ = true;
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
  {
    Hold hold(_lock);
    finish_ = Finish::Posted;
  }
  Ref<QDFileMultiDownloadCenter> self(this);
  dispatch_async(dispatch_get_main_queue(), [self] {
    auto d = self->delegate();
    if (!d) return;
    // The progress report may make the client cancel: the finish is asked for again after it.
    {
      Hold hold(self->_lock);
      if (self->finish_ != Finish::Posted) return;
    }
    if (answers(d, selProgress())) msg<void>(d, selProgress(), 1.0);
    if (!self->claimFinish()) return;
    if (answers(d, selFinished())) msg<void>(d, selFinished(), self->filePath().get());
  });
}

bool QDFileMultiDownloadCenter::claimFinish() {
  Hold hold(_lock);
  if (finish_ != Finish::Posted) return false;
  finish_ = Finish::Delivered;
  return true;
}

void QDFileMultiDownloadCenter::postFailure(Ref<NSError> error) {
  Ref<QDFileMultiDownloadCenter> self(this);
  dispatch_async(dispatch_get_main_queue(), [self, error] {
    auto d = self->delegate();
    if (answers(d, selFailed())) msg<void>(d, selFailed(), error.get());
  });
}
