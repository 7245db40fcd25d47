// The unit's and the center's entry points for a command-line program: one
// told to stop (Ctrl-C) ends the download as one whose network gave out, so
// the same command told to resume continues it, and it shows the bytes as
// they arrive rather than a range at a time.
#include <chrono>

#include "LockHold.h"
#include "QDFileMultiDownloadCenter.h"
#include "QDFileMultiDownloadUnit.h"
#include "foundation/RunLoop.h"

using qd::Hold;

bool QDFileMultiDownloadCenter::stopKeepingPart() {
  {
    Hold hold(_lock);
    if (phase_ == Phase::Ended) return false;
    // A failure still waiting for its transfers to end gives way to the
    // stop, which keeps what a stop keeps and reports nothing.
    pendingFailure_ = nullptr;
    phase_ = Phase::Ended;
  }
  // Every byte a transfer wrote is in the file before the state is taken,
  // so the state names each one and the next run asks for none of them again.
  stopTransfers();
  bool keep;
  {
    Hold hold(_lock);
    keep = keepsState_ && mode_ == Mode::Ranges && !stateFailed_;
  }
  // With nothing written in this run, the state on disk (if any) is still the
  // earlier run's, which a resume may not have read yet: it stays as it is.
  if (keep && resumable(true)) keep = saveFinalState(true);
  if (!keep) {
    if (auto* state = stateFile()) state->remove();
  }
  closeUp(keep);
  return keep;
}

void QDFileMultiDownloadCenter::stopTransfers() {
  Ref<NSURLSession> session = existingSession();
  if (!session) return;
  session->invalidateAndCancel();
  std::unique_lock hold(invalidLock_);
  invalidated_.wait_for(hold, kTransfersEndWithin, [this] { return sessionInvalid_; });
}

// Ended tasks are counted once and let go as new ones come, so the center
// holds no more tasks than it has running, whether anyone asks or not.
long long QDFileMultiDownloadCenter::countArrivalsLocked() const {
  long long running = 0;
  std::erase_if(arriving_, [&](const Ref<NSURLSessionTask>& task) {
    const long long bytes = task->countOfBytesReceived();
    if (task->state() != NSURLSessionTaskStateCompleted) {
      running += bytes;
      return false;
    }
    arrivedByEnded_ += bytes;
    return true;
  });
  return arrivedByEnded_ + running;
}

void QDFileMultiDownloadCenter::countArrivals(const Ref<NSURLSessionTask>& task) {
  std::lock_guard hold(arrivalsLock_);
  countArrivalsLocked();
  arriving_.push_back(task);
}

// Read off the tasks themselves: their reports to the center come a
// megabyte at a time, too seldom to show a slow download moving.
long long QDFileMultiDownloadCenter::arrivedBytes() const {
  std::lock_guard hold(arrivalsLock_);
  return countArrivalsLocked();
}

long long QDFileMultiDownloadCenter::heldAtStart() const {
  Hold hold(_lock);
  return heldAtStart_;
}

std::string QDFileMultiDownloadCenter::startedOverBecause() const {
  Hold hold(_lock);
  return startedOver_;
}

bool QDFileMultiDownloadUnit::stopKeepingPart() {
  FDN_ASSERT_MAIN_THREAD();
  Ref<QDFileMultiDownloadCenter> center;
  Ref<FileProbe> probe;
  bool leftInPlace;
  {
    std::lock_guard hold(lock_);
    if (state_ == State::Finished || state_ == State::Failed || state_ == State::Cancelled) return false;
    leftInPlace = resumes_ && state_ == State::Probing;
    state_ = State::Cancelled;
    center = std::move(center_);
    probe = std::move(probe_);
    center_ = nullptr;
    probe_ = nullptr;
  }
  if (probe) probe->cancel();
  if (center) return center->stopKeepingPart();
  return leftInPlace;
}

QDFileMultiDownloadUnit::TransferCount QDFileMultiDownloadUnit::transferCount() const {
  Ref<QDFileMultiDownloadCenter> center;
  {
    std::lock_guard hold(lock_);
    center = center_;
  }
  if (!center) return {};
  return {center->arrivedBytes(), center->heldAtStart(), center->startedOverBecause()};
}
