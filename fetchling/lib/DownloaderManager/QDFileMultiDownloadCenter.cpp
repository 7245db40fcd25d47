#include "QDFileMultiDownloadCenter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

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
  b.method<&C::didBecomeInvalidImpl>("URLSession:didBecomeInvalidWithError:");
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
SEL selNotice() { return sel("multiDownloadNotice:"); }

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
  std::string address = qd::stateAddress(url);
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
      resumeIdentity_ = {address, length, qd::kRangeSize, identity_.strongOnly()};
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
  std::string note;
  qd::PiecesFolder pieces = qd::PiecesFolder::beside(_filePath->str(), note);
  if (!note.empty()) NSLog("%@", ns(note).get());
  {
    Hold hold(_lock);
    pieces_ = pieces;
  }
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
  // Made here and now, never through a link or over a file someone put in
  // its place since the removal above.
  int fd = ::open(fdn::toHost(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return qd::downloadError(qd::kDownloadErrorFileFailed, "cannot create " + path + ": " + std::strerror(errno));
  }
  auto handle = make<NSFileHandle>(fd, path);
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
    _finishedLength = heldAtStart_ = ledger_.writtenBytes();
  }
  if (!why.empty()) {
    NSLog("download state %@ ignored and removed, starting over: %@", ns(state_->devicePath()).get(), ns(why).get());
    state_->discard();
    Hold hold(_lock);
    startedOver_ = why;
    ledger_ = qd::RangeLedger(resumeIdentity_.total);
    _finishedLength = heldAtStart_ = 0;
    if (auto handle = std::exchange(_fileHandle, nullptr)) handle->tryClose();
    return false;
  }
  NSLog("resuming %@: %lld of %lld bytes are held", ns(resumeIdentity_.address).get(), finishedLength(),
        resumeIdentity_.total);
  return true;
}

std::string QDFileMultiDownloadCenter::reopenPartialFile() {
  std::string host = fdn::toHost(_filePath->str());
  // Only a file of ours is written again: never one a link leads to.
  int fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return "the partial file " + _filePath->str() + " is gone";
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    if (fd >= 0) ::close(fd);
    return "the partial file " + _filePath->str() + " is not a regular file of this user's";
  }
  auto handle = make<NSFileHandle>(fd, _filePath->str());
  if (static_cast<long long>(st.st_size) != resumeIdentity_.total) {
    return "the partial file has " + std::to_string(st.st_size) + " bytes, not " +
           std::to_string(resumeIdentity_.total);
  }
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
  // The bodies of the ranges under way arrive beside the file before they
  // are copied into it: one a connection, and the pieces being copied.
  long connections = qd::downloadSettings().connectionsPerHost;
  long long staged = (connections > 0 ? connections : 6) + kQueueWidth;
  long long extra = std::min(length, staged * qd::kRangeSize);
  long long need = length > std::numeric_limits<long long>::max() - extra ? std::numeric_limits<long long>::max()
                                                                         : length + extra;
  if (!free || need <= free->longLongValue()) return nullptr;  // unknown: let the writes tell
  return qd::downloadError(qd::kDownloadErrorNoSpace, "cannot download " + std::to_string(length) + " bytes to " +
                                                          _filePath->str() + ": it needs " + std::to_string(need) +
                                                          " bytes there, with the pieces under way, and only " +
                                                          std::to_string(free->longLongValue()) + " are free");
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
    // Until a reply has shown a 206, one range goes alone: a server that
    // answers ranges with the whole file (whatever its HEAD said) then sends
    // it once, on that request, rather than once per connection.
    std::size_t ahead = rangesConfirmed_ || identity_.rangesProven ? kRangesAhead : 1;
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
  if (auto made = existingSession()) return made;
  std::string piecesFolder;
  {
    Hold hold(_lock);  // never held with sessionOnce_, nor by a caller of session()
    piecesFolder = pieces_.devicePath();
  }
  std::lock_guard once(sessionOnce_);
  // None is made once the download has closed up: it would hold the center
  // as its delegate with nothing left to invalidate it.
  if (_session || sessionClosed_) return _session;
  qd::DownloadSettings settings = qd::downloadSettings();
  auto config = NSURLSessionConfiguration::defaultSessionConfiguration();
  config->setTimeoutIntervalForRequest(settings.requestTimeout);
  config->setLowSpeedLimit(settings.lowSpeedLimit, settings.lowSpeedTime);
  if (settings.connectionsPerHost > 0) config->setHTTPMaximumConnectionsPerHost(settings.connectionsPerHost);
  config->setDownloadFolder(piecesFolder);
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
  auto session = this->session();
  if (!session) return;  // the session was invalidated or never made: the download has ended
  std::optional<Continuation> continued;
  {
    Hold hold(_lock);
    if (auto it = continuations_.find(index); it != continuations_.end()) {
      continued = std::move(it->second);
      continuations_.erase(it);
    }
  }
  Ref<NSURLSessionDownloadTask> task;
  if (continued) task = session->downloadTaskWithResumeData(continued->data);
  if (task) {
    NSLog("range %@ continues from byte %lld of it", ns(range.header()).get(), continued->held);
  } else {
    if (continued) session->discardResumeData(continued->data.get());
    continued.reset();
    NSLog("requestHeader:%@", qd::maskedHeaders(request->allHTTPHeaderFields()).get());
    task = session->downloadTaskWithRequest(request);
  }
  if (!task) return;  // the session was invalidated: the download has ended
  countArrivals(task);
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || mode_ != Mode::Ranges) return;
    inFlight_[task->taskIdentifier()] = Flight{index, task, false, continued ? continued->held : 0};
  }
  task->resume();
}

// ---- Pieces -----------------------------------------------------------------------

std::optional<QDFileMultiDownloadCenter::Flight> QDFileMultiDownloadCenter::takeTaskRange(
    unsigned long taskIdentifier) {
  Hold hold(_lock);
  auto it = inFlight_.find(taskIdentifier);
  if (it == inFlight_.end() || phase_ != Phase::Transferring) return std::nullopt;
  Flight flight = std::move(it->second);
  inFlight_.erase(it);
  return flight;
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
  if (auto flight = takeTaskRange(task->taskIdentifier())) writePiece(*flight, task, location);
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
  if (auto flight = takeTaskRange(task->taskIdentifier())) rangeEnded(*flight, task, error);
}

// A range that ran at least this far before it was cut is continued at once,
// without the pause: its cut still counts against the retries, so every
// range takes a bounded number of requests.
constexpr long long kProgressThatCounts = 64 * 1024;

void QDFileMultiDownloadCenter::rangeEnded(const Flight& flight, NSURLSessionTask* task, NSError* error) {
  qd::ByteRange range;
  {
    Hold hold(_lock);
    range = ledger_.range(flight.index);
  }
  auto judgement = qd::judgeTransportError(error, "the range " + range.header());
  auto download = kindCast<NSURLSessionDownloadTask>(task);
  Ref<NSData> data = download ? download->resumeData() : nullptr;
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  long long held = task->countOfBytesReceived();
  bool piece = http && http->statusCode() == 206;
  if (!data || !piece || judgement.verdict != qd::Verdict::Retry || held <= 0 || held >= range.length()) {
    session()->discardResumeData(data.get());
    return act(flight.index, judgement);
  }
  Ref<NSData> replaced;
  bool ended;
  {
    Hold hold(_lock);
    ended = phase_ != Phase::Transferring || mode_ != Mode::Ranges;
    if (!ended) replaced = std::exchange(continuations_[flight.index], Continuation{data, held}).data;
  }
  // The session is never asked for under the lock: making it takes the lock.
  if (ended) return session()->discardResumeData(data.get());
  session()->discardResumeData(replaced.get());
  rangeFailed(flight.index, judgement.reason, judgement.pause, held - flight.held >= kProgressThatCounts);
}

void QDFileMultiDownloadCenter::discardContinuations() {
  std::map<std::size_t, Continuation> left;
  {
    Hold hold(_lock);
    left.swap(continuations_);
  }
  auto session = existingSession();
  for (auto& [index, kept] : left) {
    if (session) session->discardResumeData(kept.data.get());
  }
}

Ref<NSURLSession> QDFileMultiDownloadCenter::existingSession() {
  std::lock_guard once(sessionOnce_);
  return _session;
}

// Every task has made its last call: no body can arrive in the pieces
// folder any more.
void QDFileMultiDownloadCenter::didBecomeInvalidImpl(NSURLSession*, NSError*) {
  qd::PiecesFolder pieces;
  {
    Hold hold(_lock);
    pieces = pieces_;
  }
  pieces.remove();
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

void QDFileMultiDownloadCenter::writePiece(const Flight& flight, NSURLSessionDownloadTask* task, NSURL* location) {
  std::size_t index = flight.index;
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
  // A continued range's reply is the rest of it, after the bytes its file held.
  qd::ByteRange asked = range;
  if (flight.held > 0 && reply.status == 206) {
    asked.first += flight.held;
    reply.bodyBytes -= flight.held;
  }
  auto judgement = qd::judgeRangeReply(asked, probe, reply);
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
  // The bytes are on the disk before the state names them, so neither a kill
  // nor a power cut leaves a state that claims what the file lacks; a state
  // that could not follow stays as it was, true but older.
  if (snapshot) {
    if (auto error = handle->trySynchronize()) {
      NSLog("the pieces of %@ could not be flushed to disk, so the download state is not brought up to date: %@",
            _filePath.get(), ns(error->text()).get());
    } else {
      saveState(sequence, *snapshot);
    }
  }
  requestMoreRanges();
}

void QDFileMultiDownloadCenter::rangeFailed(std::size_t index, const std::string& reason, double serverPause,
                                            bool progressed) {
  int failures = 0;
  qd::ByteRange range;
  Ref<NSURL> url;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || ledger_.written(index)) return;
    // A cut that brought bytes moved the range on: it is asked for again at
    // once and is no failure, so a proxy that cuts every reply still delivers
    // the file. Each such cut takes at least kProgressThatCounts off what is
    // left of the range, which bounds how often it can come.
    if (!progressed) failures = ledger_.noteFailure(index);
    range = ledger_.range(index);
    url = url_;
  }
  if (progressed) {
    Ref<QDFileMultiDownloadCenter> self(this);
    _queue->addOperationWithFunction([self, index] { self->requestRange(index); });
    return;
  }
  int allowed = qd::downloadSettings().retries;
  if (failures <= allowed) return retryLater(index, failures, serverPause);
  fail(qd::downloadError(qd::kDownloadErrorRangeFailed, "the range " + range.header() + " of " +
                                                            url->shownText() + " failed " +
                                                            std::to_string(failures) + " times; last: " + reason));
}

void QDFileMultiDownloadCenter::retryLater(std::size_t index, int failures, double serverPause) {
  double pause = qd::retryPause(qd::downloadSettings(), failures, serverPause);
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
// file and its state in agreement, the named bytes flushed to disk first.
// False when the state could not be written.
bool QDFileMultiDownloadCenter::saveFinalState() {
  qd::ResumeState state;
  std::uint64_t sequence;
  if (auto handle = fileHandle(); !handle || handle->trySynchronize()) return false;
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
  return resumable();
}

bool QDFileMultiDownloadCenter::resumable() const {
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
  discardContinuations();
  qd::PiecesFolder pieces;
  {
    Hold hold(_lock);
    pieces = pieces_;
  }
  pieces.remove();  // again once the session is invalid, for bodies still winding down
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

void QDFileMultiDownloadCenter::postNotice(const std::string& text) {
  NSLog("%@", ns(text).get());
  if (!answers(delegate(), selNotice())) return;
  Ref<QDFileMultiDownloadCenter> self(this);
  Ref<NSString> notice = ns(text);
  dispatch_async(dispatch_get_main_queue(), [self, notice] {
    auto d = self->delegate();
    if (answers(d, selNotice())) msg<void>(d, selNotice(), notice.get());
  });
}

void QDFileMultiDownloadCenter::postFailure(Ref<NSError> error) {
  Ref<QDFileMultiDownloadCenter> self(this);
  dispatch_async(dispatch_get_main_queue(), [self, error] {
    auto d = self->delegate();
    if (answers(d, selFailed())) msg<void>(d, selFailed(), error.get());
  });
}
