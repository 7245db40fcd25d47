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

bool cutByTheNetwork(NSError* error) {
  return error && error->domainText() == NSURLErrorDomain &&
         (error->code() == NSURLErrorNetworkConnectionLost || error->code() == NSURLErrorTimedOut);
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
  if (std::string system = state_->system(); !system.empty()) {
    Hold hold(_lock);
    system_ = system;
  }
  if (!takeUpEarlierRun()) {
    if (auto error = prepareFile(length)) return fail(error);
  }
  if (length == 0) return finish();
  makeLandedMarks();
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
  bool landed = false;
  if (why.empty()) {
    Hold hold(_lock);
    if (!ledger_.hold(loaded.state->written, loaded.state->partial)) why = "its ranges lie outside the file";
    landed = why.empty() && loaded.here && takeUpLandedMarksLocked();
    _finishedLength = heldAtStart_ = stateHeld_ = ledger_.heldBytes();
    flushed_ = loaded.state->flushed;
  }
  if (!why.empty()) {
    NSLog("download state %@ ignored and removed, starting over: %@", ns(state_->devicePath()).get(), ns(why).get());
    state_->discard();
    Hold hold(_lock);
    startedOver_ = why;
    ledger_ = qd::RangeLedger(resumeIdentity_.total);
    _finishedLength = heldAtStart_ = stateHeld_ = 0;
    if (auto handle = std::exchange(_fileHandle, nullptr)) handle->tryClose();
    return false;
  }
  NSLog("resuming %@: %lld of %lld bytes are held", ns(resumeIdentity_.address).get(), finishedLength(),
        resumeIdentity_.total);
  if (landed) saveTakenUpState();
  return true;
}

// Only marks of a range the state names as begun or not at all, and each no
// less than the state holds of it (the ledger keeps the larger).
bool QDFileMultiDownloadCenter::takeUpLandedMarksLocked() {
  long long before = ledger_.heldBytes();
  for (const qd::PartialRange& mark :
       qd::readLandedMarks(fdn::toHost(_filePath->str()), resumeIdentity_.total, resumeIdentity_.rangeSize)) {
    if (mark.index >= ledger_.count() || ledger_.written(mark.index)) continue;
    if (mark.bytes >= ledger_.range(mark.index).length()) {
      ledger_.markWritten(mark.index);
    } else {
      ledger_.holdStart(mark.index, mark.bytes);
    }
  }
  return ledger_.heldBytes() > before;
}

void QDFileMultiDownloadCenter::saveTakenUpState() {
  qd::ResumeState state;
  std::uint64_t sequence;
  {
    Hold hold(_lock);
    state = snapshotLocked(nullptr, false);
    sequence = ++stateSequence_;
  }
  saveState(sequence, state);
}

// A download whose state is kept marks where its ranges' bytes land; one
// that cannot have them only loses, at a kill, what no state named yet. A
// system that names no boot and mount takes up only flushed bytes: marks
// would never be read there.
void QDFileMultiDownloadCenter::makeLandedMarks() {
  {
    Hold hold(_lock);
    if (!keepsState_ || stateFailed_ || system_.empty()) return;
  }
  std::string error;
  auto marks = qd::LandedMarks::create(_filePath->str(), resumeIdentity_.total, resumeIdentity_.rangeSize, error);
  if (!marks) NSLog("%@; a kill loses the bytes that came after the last download state", ns(error).get());
  Hold hold(_lock);
  marks_ = std::move(marks);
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
  // The ranges' bodies go straight into the file: it is all they take.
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
    if (!whole && !complete && ledger_.heldBytes() > 0) {
      postedProgress_ = ledger_.progress();
      postProgress(postedProgress_);
    }
  }
  if (whole) {
    switchToWholeFile(nullptr, true);
    return;
  }
  if (complete) return finish();
  {
    Hold hold(_lock);
    transferStarted_ = lastFlush_ = std::chrono::steady_clock::now();
  }
  armStateTimer();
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
  // Every range's body is written into the one file.
  config->setNetworkThreads(1);
  auto current = NSOperationQueue::currentQueue();
  _session = NSURLSession::sessionWithConfiguration(config, this, current ? current.get() : _queue.get());
  return _session;
}

void QDFileMultiDownloadCenter::requestRange(std::size_t index) {
  qd::ByteRange range;
  qd::ByteRange asked;
  long long held = 0;
  Ref<NSURL> url;
  qd::FileIdentity probe;
  std::shared_ptr<qd::LandedMarks> marks;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || mode_ != Mode::Ranges) return;
    asked = range = ledger_.range(index);
    held = ledger_.heldOf(index);
    url = url_;
    probe = identity_;
    marks = marks_;
  }
  // A range begun asks only for the bytes it lacks.
  asked.first += held;
  auto request = NSMutableURLRequest::requestWithURL(url);
  request->setValue(ns(asked.header()), ns("Range"));
  // A server whose file is no longer the probe's answers with the whole new
  // file instead of a piece of it, which cannot be mistaken for a piece.
  std::string ifRange = probe.ifRange();
  if (!ifRange.empty()) request->setValue(ns(ifRange), ns("If-Range"));
  auto session = this->session();
  if (!session) return;  // the session was invalidated or never made: the download has ended
  if (held > 0) NSLog("range %@ continues from byte %lld of it", ns(range.header()).get(), held);
  NSLog("requestHeader:%@", qd::maskedHeaders(request->allHTTPHeaderFields()).get());
  NSURLSessionBodyPlacement placement;
  placement.file = fileHandle();
  placement.offset = asked.first;
  placement.accepts = [asked, probe](NSHTTPURLResponse* reply) { return qd::provesPiece(asked, probe, reply); };
  std::size_t slot = marks ? marks->take() : kNoSlot;
  if (marks) {
    placement.landed = [marks, slot, index, held](long long bytes) { marks->mark(slot, index, held + bytes); };
  }
  // nil once the session is invalidated or the file closed: the download has ended.
  Ref<NSURLSessionDownloadTask> task = session->downloadTaskWithRequest(request, placement);
  bool flies = false;
  if (task) {
    countArrivals(task);
    Hold hold(_lock);
    flies = phase_ == Phase::Transferring && mode_ == Mode::Ranges;
    if (flies) inFlight_[task->taskIdentifier()] = Flight{index, task, false, held, slot};
  }
  if (!flies) {
    if (marks) marks->retire(slot, 0);  // never marked
    return;
  }
  task->resume();
}

// ---- Pieces -----------------------------------------------------------------------

std::optional<QDFileMultiDownloadCenter::Flight> QDFileMultiDownloadCenter::takeTaskRange(
    unsigned long taskIdentifier) {
  Hold hold(_lock);
  auto it = inFlight_.find(taskIdentifier);
  // While a failure waits for them, the replies under way are taken in too.
  if (it == inFlight_.end() || (phase_ != Phase::Transferring && phase_ != Phase::Failing)) return std::nullopt;
  Flight flight = std::move(it->second);
  inFlight_.erase(it);
  ++settling_;
  return flight;
}

// A range taken off the flights is neither in flight nor settled in the
// ledger until its end has been dealt with: a state of that moment would
// name none of its bytes. States wait for the moment to pass.
void QDFileMultiDownloadCenter::settled(const Flight& flight) {
  {
    Hold hold(_lock);
    --settling_;
    // The mark now says what the ledger holds (less, for a reply whose bytes
    // do not count), until a state names it and the slot is taken again.
    if (marks_ && flight.slot != kNoSlot) {
      marks_->mark(flight.slot, flight.index, ledger_.heldOf(flight.index));
      marks_->retire(flight.slot, stateSequence_);
    }
  }
  saveStateIfDue(false);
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
  if (auto flight = takeTaskRange(task->taskIdentifier())) {
    pieceArrived(*flight, task, location);
    settled(*flight);
  }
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
  if (auto flight = takeTaskRange(task->taskIdentifier())) {
    rangeEnded(*flight, task, error);
    settled(*flight);
  }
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
  // The bytes a placed reply brought before the network cut it are the
  // file's; a reply that broke the rules itself (a body longer than it
  // declared) leaves none of its bytes counted.
  if (download && download->bodyPlaced() && judgement.verdict == qd::Verdict::Retry && cutByTheNetwork(error)) {
    return placedBodyEnded(flight, judgement);
  }
  act(flight.index, judgement);
}

void QDFileMultiDownloadCenter::placedBodyEnded(const Flight& flight, const qd::Judgement& ending) {
  long long held = flight.heldNow();
  long long length;
  {
    Hold hold(_lock);
    if (mode_ != Mode::Ranges) return;
    length = ledger_.range(flight.index).length();
    // Also once the download has ended: a stop's last state names these bytes.
    if (held < length) ledger_.holdStart(flight.index, held);
    if (phase_ != Phase::Transferring) {
      if (held >= length) ledger_.markWritten(flight.index);
      return;
    }
  }
  if (held >= length) return rangeWritten(flight.index);
  std::string reason = ending.reason.empty() ? "the reply to the range ended after " +
                                                   std::to_string(held - flight.held) + " of its bytes"
                                             : ending.reason;
  rangeFailed(flight.index, reason, ending.pause, held - flight.held >= kProgressThatCounts);
}

long long QDFileMultiDownloadCenter::Flight::heldNow() const {
  return task && task->bodyPlaced() ? held + task->countOfBytesReceived() : held;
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
  {
    std::lock_guard hold(invalidLock_);
    sessionInvalid_ = true;
  }
  invalidated_.notify_all();
  concludePendingFailure();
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
      length = ledger_.range(index).length() - it->second.held;
    }
  }
  if (whole) return wholeFileProgress(task, written);
  if (!checked) checkRangeReply(index, task);
  if (task->bodyPlaced()) return saveStateIfDue(false);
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

void QDFileMultiDownloadCenter::pieceArrived(const Flight& flight, NSURLSessionDownloadTask* task,
                                             NSURL* location) {
  if (task->bodyPlaced()) return placedBodyEnded(flight, {});
  std::size_t index = flight.index;
  qd::ByteRange asked;
  qd::FileIdentity probe;
  {
    Hold hold(_lock);
    if (ledger_.written(index)) return;  // a duplicate of a range already written
    asked = ledger_.range(index);
    probe = identity_;
  }
  // The reply is to the rest of the range, after the bytes held.
  asked.first += flight.held;
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  qd::RangeReply reply;
  reply.status = http ? http->statusCode() : 0;
  if (auto named = http ? http->valueForHTTPHeaderField(ns("Content-Range")) : nullptr) reply.contentRange = named->str();
  if (auto after = http ? http->valueForHTTPHeaderField(ns("Retry-After")) : nullptr) reply.retryAfter = after->str();
  reply.version = qd::identityOf(http.get());
  reply.bodyBytes = fileSize(location);
  auto judgement = qd::judgeRangeReply(asked, probe, reply);
  if (judgement.verdict == qd::Verdict::WholeFile) {
    // The body is the whole file already: it is the one request.
    if (switchToWholeFile(nullptr, false)) wholeFileArrived(task, location);
    return;
  }
  // A reply whose head proved the piece went into the file: one that did
  // not is never taken, whatever its body turned out to be.
  if (judgement.verdict == qd::Verdict::Accept) {
    judgement = {qd::Verdict::Retry, "the reply to " + asked.header() + " did not show it was the piece before its body",
                 qd::kDownloadErrorRangeFailed, 0};
  }
  act(index, judgement);
}

void QDFileMultiDownloadCenter::rangeWritten(std::size_t index) {
  bool complete;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || !ledger_.markWritten(index)) return;
    rangesConfirmed_ = true;
    --rangesOpen_;
    _finishedLength = ledger_.heldBytes();
    complete = ledger_.complete();
    if (!complete && ledger_.progress() > postedProgress_) {
      postedProgress_ = ledger_.progress();
      postProgress(postedProgress_);
    }
  }
  if (complete) return finish();
  saveStateIfDue(false);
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

qd::ResumeState QDFileMultiDownloadCenter::snapshotLocked(long long* held, bool withFlights) const {
  qd::RangeLedger now = ledger_;
  for (const auto& [id, flight] : inFlight_) {
    if (!withFlights) break;
    long long bytes = flight.heldNow();
    if (bytes >= now.range(flight.index).length()) {
      now.markWritten(flight.index);
    } else {
      now.holdStart(flight.index, bytes);
    }
  }
  if (held) *held = now.heldBytes();
  return qd::ResumeState{resumeIdentity_, now.writtenRuns(), now.partialRanges(), flushed_, system_};
}

void QDFileMultiDownloadCenter::saveStateIfDue(bool anyNewByte) {
  qd::ResumeState snapshot;
  std::uint64_t sequence;
  Ref<NSFileHandle> handle;
  bool flushFirst = false;
  bool flushAfter = false;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || mode_ != Mode::Ranges || !keepsState_ || stateFailed_ || stateSaving_ ||
        settling_ > 0) {
      return;
    }
    long long held = 0;
    snapshot = snapshotLocked(&held, true);
    if (held <= stateHeld_ || (!anyNewByte && held - stateHeld_ < kStateStep)) return;
    auto now = std::chrono::steady_clock::now();
    if (!anyNewByte && now - lastState_ < kStateGap) return;
    // A system that cannot be told again later gets only flushed bytes named.
    flushFirst = system_.empty();
    // The timer's call comes when bytes have stopped or slowed: the rest is not due then.
    if (flushFirst && !anyNewByte && restDueBeforeAFlushLocked(held)) return;
    flushAfter = !flushFirst && !flushing_ && flushDueLocked(held);
    flushing_ = flushing_ || flushAfter;
    stateSaving_ = true;
    stateHeld_ = held;
    lastState_ = now;
    sequence = ++stateSequence_;
    handle = _fileHandle;
  }
  if (!flushFirst) {
    saveState(sequence, snapshot);
  } else if (flushed(handle)) {
    snapshot.flushed = snapshot.held();
    saveState(sequence, snapshot);
  }
  {
    Hold hold(_lock);
    stateSaving_ = false;
  }
  if (flushAfter) flushInBackground(snapshot.held(), handle);
}

// The bytes of the pieces reach the disk before a state names them as
// flushed, so a power cut never leaves a state that claims what the disk
// lacks; a flush that failed leaves the claim as it was, true but older.
bool QDFileMultiDownloadCenter::flushed(NSFileHandle* handle) {
  auto began = std::chrono::steady_clock::now();
  Ref<NSError> error = handle ? handle->trySynchronizeData() : nullptr;
  Hold hold(_lock);
  lastFlush_ = std::chrono::steady_clock::now();
  lastFlushTook_ = lastFlush_ - began;
  if (error && phase_ == Phase::Transferring) {
    NSLog("the pieces of %@ could not be flushed to disk, so the download state names them as not yet on it: %@",
          _filePath.get(), ns(error->text()).get());
  }
  return handle && !error;
}

bool QDFileMultiDownloadCenter::flushDueLocked(long long held) const {
  auto since = std::chrono::steady_clock::now() - lastFlush_;
  return since >= std::chrono::duration<double>(kFlushInterval) && !restDueBeforeAFlushLocked(held);
}

// A flush of seconds of bytes takes a while; the pieces go on arriving, and
// being named, meanwhile.
void QDFileMultiDownloadCenter::flushInBackground(qd::HeldRanges named, Ref<NSFileHandle> handle) {
  Weak<QDFileMultiDownloadCenter> weak(this);
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, named, handle] {
    auto self = weak.lock();
    if (!self) return;
    bool ok = self->flushed(handle.get());
    qd::ResumeState state;
    std::uint64_t sequence;
    {
      Hold hold(self->_lock);
      self->flushing_ = false;
      if (!ok || self->phase_ != Phase::Transferring || self->stateFailed_) return;
      self->flushed_ = named;
      if (self->settling_ > 0) return;  // the next state names it
      state = self->snapshotLocked(nullptr, true);
      sequence = ++self->stateSequence_;
    }
    self->saveState(sequence, state);
  });
}

// A network faster than the disk leaves each flush more to write than the
// last. Near the end, one begun would still be writing when the file is
// complete; a power cut in that time loses no more than the flush's lag
// would. So none is begun when the rest of the file is due sooner than the
// last one took.
bool QDFileMultiDownloadCenter::restDueBeforeAFlushLocked(long long held) const {
  auto elapsed = std::chrono::steady_clock::now() - transferStarted_;
  long long came = held - heldAtStart_;
  if (came <= 0 || elapsed <= std::chrono::steady_clock::duration::zero()) return false;
  double rest = static_cast<double>(_totalFileLength - held) / static_cast<double>(came) *
                std::chrono::duration<double>(elapsed).count();
  return rest < std::chrono::duration<double>(lastFlushTook_).count();
}

// Bytes that trickle in are named within a second, whatever their number.
void QDFileMultiDownloadCenter::armStateTimer() {
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || mode_ != Mode::Ranges || !keepsState_) return;
  }
  Weak<QDFileMultiDownloadCenter> weak(this);
  dispatch_after_seconds(kStateInterval, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->queue()->addOperationWithFunction([self] {
      self->saveStateIfDue(true);
      self->armStateTimer();
    });
  });
}

void QDFileMultiDownloadCenter::saveState(std::uint64_t sequence, const qd::ResumeState& state) {
  std::string error = state_->save(sequence, state);
  if (error.empty()) {
    std::shared_ptr<qd::LandedMarks> marks;
    {
      Hold hold(_lock);
      marks = marks_;
    }
    if (marks) marks->statesSaved(sequence);
    return;
  }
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
  bool settle;
  {
    Hold hold(_lock);
    if (phase_ == Phase::Ended || phase_ == Phase::Failing) return;
    settle = failureKeepsPieces(error.get()) && keepsState_ && mode_ == Mode::Ranges && !inFlight_.empty();
    phase_ = settle ? Phase::Failing : Phase::Ended;
    if (settle) pendingFailure_ = error;
  }
  if (!settle) return concludeFailure(std::move(error));
  endTransfersThenConclude();
}

// A reply whose bytes are all in when the failure comes may not have ended
// yet (its end can lag its last byte by seconds when the disk is slow), or
// its end may still wait on the queue: the range it completes is the file's,
// and a resume should not ask for it again. So the other transfers are
// cancelled, those replies are left to end, and the failure is decided once
// the last of them has made its calls (the session is invalid) or
// kTransfersEndWithin has passed. A reply that then breaks the rules (a body
// longer than asked) ends with an error and counts for nothing.
void QDFileMultiDownloadCenter::endTransfersThenConclude() {
  std::vector<Ref<NSURLSessionTask>> cut;
  {
    Hold hold(_lock);
    for (const auto& [id, flight] : inFlight_) {
      if (flight.heldNow() < ledger_.range(flight.index).length()) cut.push_back(flight.task);
    }
  }
  for (const auto& task : cut) task->cancel();
  if (auto session = existingSession()) session->finishTasksAndInvalidate();
  Weak<QDFileMultiDownloadCenter> weak(this);
  double wait = std::chrono::duration<double>(kTransfersEndWithin).count();
  dispatch_after_seconds(wait, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak] {
    if (auto self = weak.lock()) self->concludePendingFailure();
  });
}

void QDFileMultiDownloadCenter::concludePendingFailure() {
  Ref<NSError> error;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Failing) return;
    phase_ = Phase::Ended;
    error = std::exchange(pendingFailure_, nullptr);
  }
  concludeFailure(std::move(error));
}

void QDFileMultiDownloadCenter::concludeFailure(Ref<NSError> error) {
  bool keep = keepsForResume(error) && saveFinalState(false);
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
bool QDFileMultiDownloadCenter::saveFinalState(bool withFlights) {
  qd::ResumeState state;
  std::uint64_t sequence;
  Ref<NSFileHandle> handle = fileHandle();
  if (!handle) return false;
  {
    Hold hold(_lock);
    state = snapshotLocked(nullptr, withFlights);
    sequence = ++stateSequence_;
  }
  if (handle->trySynchronizeData()) return false;
  state.flushed = state.held();
  saveState(sequence, state);
  Hold hold(_lock);
  // The last state names what the marks held: they would only be left lying.
  if (!stateFailed_ && marks_) marks_->remove();
  return !stateFailed_;
}

// Pieces are worth keeping when they are proven to be of the file and the
// failure says nothing against them: the network gave out. A disk that filled
// up gets its space back instead.
bool QDFileMultiDownloadCenter::failureKeepsPieces(NSError* error) {
  return error && error->domainText() == qd::kDownloadErrorDomain && error->code() == qd::kDownloadErrorRangeFailed;
}

bool QDFileMultiDownloadCenter::keepsForResume(NSError* error) const {
  return failureKeepsPieces(error) && resumable(false);
}

bool QDFileMultiDownloadCenter::resumable(bool withFlights) const {
  Hold hold(_lock);
  if (!keepsState_ || mode_ != Mode::Ranges || stateFailed_) return false;
  long long held = 0;
  snapshotLocked(&held, withFlights);
  return held > 0;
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
    // A failure still waiting for its transfers to end is not reported: the
    // cancel came first.
    pendingFailure_ = nullptr;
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
