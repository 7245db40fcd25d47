/*
 * Takes one download from an address to an end state, moving Created, Probing, Transferring and
 * then Finished, Failed or Cancelled. A start makes a FileProbe, whose answer arrives on the
 * probe's queue and passes through the completion block to probed, which builds the center and
 * starts the transfer. The center's reports come back as messages on the main thread and go on to
 * the delegate. The lock guards the state, the path, the resume flag, the identity and the current
 * probe and center, and calls into the probe or center are made after it is released, except for
 * setting up the new center.
 */
#include "QDFileMultiDownloadUnit.h"

#include "ByteRanges.h"
#include "DefaultNames.h"
#include "DownloadErrors.h"
#include "HeaderMasking.h"
#include "foundation/Dispatch.h"
#include "foundation/NSFileManager.h"
#include "foundation/LogRedaction.h"
#include "foundation/NSLog.h"
#include "foundation/RunLoop.h"

// The header's wrappers and the center reach these methods by selector text, so a spelling changed
// here must change at the sender too.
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
  b.method<&U::resumes>("resumes");
  b.method<&U::setResumes>("setResumes:");
  b.ivar<&U::_url>("_url");
  b.ivar<&U::_outputPath>("_outputPath");
}

namespace {

SEL selTaskProgress() { return sel("downloadTaskProgress:"); }
SEL selTaskFinished() { return sel("downloadTaskDidFinishWithSavePath:"); }
SEL selTaskFailed() { return sel("downloadTaskDidFailWithError:"); }

// The delegate is held weakly and may be gone by the time a report runs, so null counts as not
// answering.
bool delegateAnswers(const Ref<NSObject>& o, SEL s) { return o && respondsToSelector(o, s); }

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
  // A new string is made, so later changes to the caller's object do not move the output. Null
  // clears the path, and a start then picks a timestamped one.
  Ref<NSString> copy = path ? ns(path->str()) : nullptr;
  std::lock_guard hold(lock_);
  _outputPath = copy;
}

bool QDFileMultiDownloadUnit::resumes() const {
  std::lock_guard hold(lock_);
  return resumes_;
}

void QDFileMultiDownloadUnit::setResumes(bool resumes) {
  std::lock_guard hold(lock_);
  resumes_ = resumes;
}

void QDFileMultiDownloadUnit::removeOutput(NSString* path) {
  if (!path) return;
  // The null error argument means that a failed removal passes silently here.
  NSFileManager::defaultManager()->removeFileAtPath(path, nullptr);  // never a folder
  qd::removeResumeState(path->str());
}

QDFileMultiDownloadUnit::State QDFileMultiDownloadUnit::state() const {
  std::lock_guard hold(lock_);
  return state_;
}

// The one gate to an end state: the first caller gets true and later ones false, so a finish
// racing a cancel has a single outcome.
bool QDFileMultiDownloadUnit::end(State state) {
  Ref<QDFileMultiDownloadCenter> center;
  Ref<FileProbe> probe;
  bool leftInPlace;
  {
    std::lock_guard hold(lock_);
    if (isEnd(state_)) return false;
    // Read before the state is overwritten. While probing for a resume no center exists to delete
    // the earlier run's file, so a cancel must do it here; once transferring, the center's cancel
    // does.
    leftInPlace = resumes_ && state_ == State::Probing;
    state_ = state;
    // Moved out so that the cancels below run unlocked: the mutex is not recursive, and a callback
    // into the unit would deadlock.
    center = std::move(center_);
    probe = std::move(probe_);
    center_ = nullptr;
    probe_ = nullptr;
  }
  if (state == State::Cancelled) {
    if (probe) probe->cancel();
    if (center) center->cancel();
    // What an earlier run left is the person's to drop as well.
    if (leftInPlace) removeOutput(outputPath());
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
    // A second start, or one after a cancel, does nothing.
    if (state_ != State::Created) return;
    state_ = State::Probing;
    if (url && !_outputPath) _outputPath = qd::timestampPath(NSDate::date());
    path = _outputPath;
  }
  if (!url) {
    // Without a usable address the start fails here, before removeOutput, so a file already at the
    // path is untouched.
    std::string what = _url ? std::string("a ") + class_getName(_url->isa()) + ", not an address" : "no address";
    return failSoon(qd::downloadError(qd::kDownloadErrorNoAddress, "nothing to download: the url is " + what));
  }
  // An earlier file at the output path goes, unless it is to be resumed; a
  // folder stays (the center reports it).
  if (!resumes()) removeOutput(path);
  Ref<QDFileMultiDownloadUnit> self(this);
  getFileTotalLength(url->absoluteString(), block<void(long long, NSError*)>([self](long long length, NSError* e) {
                                              self->probed(length, e);
                                            }));
}

void QDFileMultiDownloadUnit::failSoon(Ref<NSError> error) {
  // The captured reference keeps the unit alive until the report runs. Going through the main
  // queue lets a start return first and brings probe failures over from the probe's queue. If a
  // cancel gets in before it, failedImpl drops the report.
  Ref<QDFileMultiDownloadUnit> self(this);
  dispatch_async(dispatch_get_main_queue(),
                 [self, error] { msg<void>(self, "multiDownloadDidFailWithError:", error.get()); });
}

// ---- Length probe ---------------------------------------------------------------

void QDFileMultiDownloadUnit::probeImpl(NSString* urlString, QDProbeCompletion* completion) {
  Ref<QDProbeCompletion> done(completion);
  Ref<NSURL> url = NSURL::URLWithString(urlString);
  if (!url) {
    return callBlock(done.get(), -1LL,
                     qd::downloadError(qd::kDownloadErrorNoAddress, "not an address: " + fdn::shownAddress(textOf(urlString))).get());
  }
  auto probe = make<FileProbe>();
  {
    std::lock_guard hold(lock_);
    // After a cancel no probe is started and the completion is not called.
    if (state_ != State::Probing) return;
    probe_ = probe;
  }
  Ref<QDFileMultiDownloadUnit> self(this);
  probe->start(url, [self, done](qd::FileIdentity file, Ref<NSError> error) {
    if (error) return callBlock(done.get(), -1LL, error.get());
    // Must come before the completion, because probed copies the stored identity into the center.
    self->keepIdentity(file);
    callBlock(done.get(), file.total, static_cast<NSError*>(nullptr));
  });
}

void QDFileMultiDownloadUnit::keepIdentity(const qd::FileIdentity& identity) {
  std::lock_guard hold(lock_);
  identity_ = identity;
}

void QDFileMultiDownloadUnit::probed(long long length, NSError* error) {
  if (error) return failSoon(Ref<NSError>(error));
  Ref<QDFileMultiDownloadCenter> center;
  Ref<NSString> path;
  {
    std::lock_guard hold(lock_);
    if (state_ != State::Probing) return;  // cancelled meanwhile
    // The state and the center change under one lock, so a cancel finds either the probe still to
    // stop or the center to cancel, never a gap between them.
    state_ = State::Transferring;
    probe_ = nullptr;
    center_ = make<QDFileMultiDownloadCenter>();
    center_->setDelegate(this);
    center_->setFileIdentity(identity_);
    center_->setResumes(resumes_);
    center = center_;
    path = _outputPath;
  }
  center->multiDownloadWithFileLength(length, kindCast<NSURL>(_url.get()), path);
}

// ---- Reports from the center, on the main thread -------------------------------

void QDFileMultiDownloadUnit::progressImpl(double progress) {
  // A progress report already queued when the unit was cancelled is dropped here.
  if (state() != State::Transferring) return;
  auto d = delegate();
  if (delegateAnswers(d, selTaskProgress())) msg<void>(d, selTaskProgress(), progress);
}

void QDFileMultiDownloadUnit::finishedImpl(NSString* path) {
  // Ending first means that a delegate calling cancel from within this report changes nothing, and
  // the finished file stays.
  if (!end(State::Finished)) return;
  auto d = delegate();
  if (delegateAnswers(d, selTaskFinished())) msg<void>(d, selTaskFinished(), path);
}

void QDFileMultiDownloadUnit::failedImpl(NSError* error) {
  // Failures of the start, the probe and the center all arrive here, so the same gate keeps them
  // to one report.
  if (!end(State::Failed)) return;
  auto d = delegate();
  if (delegateAnswers(d, selTaskFailed())) msg<void>(d, selTaskFailed(), error);
}

void QDFileMultiDownloadUnit::cancelImpl() {
  FDN_ASSERT_MAIN_THREAD();
  end(State::Cancelled);
}
