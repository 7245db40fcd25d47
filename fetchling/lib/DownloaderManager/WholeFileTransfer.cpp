// The download center's one whole-file request, for a server without ranges.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "DownloadErrors.h"
#include "DownloadSettings.h"
#include "HeaderMasking.h"
#include "LockHold.h"
#include "QDFileMultiDownloadCenter.h"
#include "foundation/Dispatch.h"
#include "foundation/NSLog.h"
#include "foundation/core/DevicePath.h"
#include "net/NSURLSessionTask.h"

using qd::Hold;

// Flips the mode once under _lock, so of several replies that call for the switch only the first
// gets true; later calls find the mode changed and get false. The adopted task, when there is one,
// is already bringing the whole file and is left running.
bool QDFileMultiDownloadCenter::switchToWholeFile(NSURLSessionDownloadTask* adopted, bool startRequest) {
  std::vector<Ref<NSURLSessionTask>> stopped;
  long long dropped;
  bool hadRanges;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring || mode_ != Mode::Ranges) return false;
    mode_ = Mode::WholeFile;
    dropped = ledger_.writtenBytes();
    hadRanges = rangesConfirmed_;
    // One past the last range index, so nothing that goes by nextRange_ finds a range left to ask
    // for.
    nextRange_ = ledger_.count();
    for (auto& [id, flight] : inFlight_) {
      if (!adopted || id != adopted->taskIdentifier()) stopped.push_back(flight.task);
    }
    inFlight_.clear();
    // 0 stands for no whole-file task yet; requestWholeFile fills in the identifier once it has
    // made one.
    wholeTask_ = adopted ? adopted->taskIdentifier() : 0;
  }
  // Their ends find them no longer listed; each would bring the whole file again.
  for (auto& task : stopped) task->cancel();
  // Ranges may have been confirmed with no byte written so far; the notice then speaks of pieces
  // under way instead of a byte count.
  if (hadRanges || dropped > 0) {
    // The whole reply is one version alone: nothing of it is stitched to
    // the pieces, which no state may name from now on.
    if (auto* state = stateFile()) state->remove();
    postNotice("the server sent the whole file in answer to a range after it had sent ranges: the pieces " +
               (dropped > 0 ? "held (" + std::to_string(dropped) + " bytes) are" : std::string("under way are")) +
               " dropped, and the file is that reply alone");
  }
  // Called with _lock released, because requestWholeFile takes it itself.
  if (startRequest) requestWholeFile();
  return true;
}

// Serves the first request and each retry from wholeFileFailed. The phase is checked before the
// task is made and again after, since the download can end in between while _lock is free.
void QDFileMultiDownloadCenter::requestWholeFile() {
  Ref<NSURL> url;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    url = url_;
  }
  auto request = NSMutableURLRequest::requestWithURL(url);
  NSLog("requestHeader:%@", qd::maskedHeaders(request->allHTTPHeaderFields()).get());
  auto session = this->session();
  auto task = session ? session->downloadTaskWithRequest(request) : nullptr;
  if (!task) return;
  // Listed before it is resumed, so arrivedBytes counts its bytes from the first one.
  countArrivals(task);
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    // Set before resume(), so the first progress report already finds its task listed.
    wholeTask_ = task->taskIdentifier();
  }
  task->resume();
}

// Stops a reply that outgrows the expected length and posts coarse progress for the others.
void QDFileMultiDownloadCenter::wholeFileProgress(NSURLSessionDownloadTask* task, long long written) {
  long long total = _totalFileLength;
  if (total >= 0 && written > total) {
    {
      Hold hold(_lock);
      // Clearing the identifier before the cancel makes further reports of this task return here,
      // so one oversized reply counts as one failure.
      if (wholeTask_ != task->taskIdentifier()) return;
      wholeTask_ = 0;
    }
    task->cancel();
    return wholeFileFailed({qd::Verdict::Retry,
                            "the whole file came with more than its " + std::to_string(total) + " bytes",
                            qd::kDownloadErrorRangeFailed, 0});
  }
  // Without a known, positive length there is no fraction to post, and the step below would divide
  // by zero.
  if (total <= 0) return;
  // As often as ranges would report: once per range's worth of bytes, below 1.0.
  double step = static_cast<double>(qd::kRangeSize) / static_cast<double>(total);
  // Rounded down to whole ranges: for a file of four ranges the step is 0.25, and 60% written
  // gives floor(2.4) * 0.25 = 0.5.
  double progress = std::floor(static_cast<double>(written) / static_cast<double>(total) / step) * step;
  Hold hold(_lock);
  // Reports only climb, and 1.0 is never posted from here, as the reply still has to pass the
  // checks in wholeFileArrived.
  if (phase_ != Phase::Transferring || progress <= postedProgress_ || progress >= 1.0) return;
  postedProgress_ = progress;
  postProgress(progress);
}

// Checks status, version and length, in that order, before the output is touched. The probe's
// identity is copied under _lock, so the checks run without holding it.
void QDFileMultiDownloadCenter::wholeFileArrived(NSURLSessionDownloadTask* task, NSURL* location) {
  qd::FileIdentity probe;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    probe = identity_;
  }
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  long status = http ? http->statusCode() : 0;
  std::string what = "the whole-file request";
  if (status != 200) {
    auto after = http ? http->valueForHTTPHeaderField(ns("Retry-After")) : nullptr;
    // A success status other than 200 halts at once: 206, for instance, means only a part came.
    // Other statuses go to judgeStatus, together with any Retry-After value; a missing HTTP
    // response counts as status 0.
    auto judgement = status >= 200 && status < 300
                         ? qd::Judgement{qd::Verdict::Halt, "the server answered " + what + " with status " +
                                                                std::to_string(status), qd::kDownloadErrorBadStatus, 0}
                         : qd::judgeStatus(status, after ? std::optional<std::string>(after->str()) : std::nullopt, what);
    return wholeFileFailed(judgement);
  }
  qd::FileIdentity version = qd::identityOf(http.get());
  // Only a definite change is refused here; any other outcome of the comparison goes on to the
  // length check.
  if (qd::compareVersions(probe, version) == qd::Version::Changed) {
    return wholeFileFailed({qd::Verdict::Halt,
                            std::string(qd::kFileChangedText) + ": the whole file came with another version",
                            qd::kDownloadErrorFileChanged, 0});
  }
  struct stat st {};
  // A missing location or a failed stat counts as -1 bytes, which the failure text then shows.
  long long bytes = location && ::stat(fdn::toHost(location->pathText()).c_str(), &st) == 0 ? st.st_size : -1;
  if (bytes != probe.total) {
    return wholeFileFailed({qd::Verdict::Retry,
                            what + " brought " + std::to_string(bytes) + " bytes of " + std::to_string(probe.total),
                            qd::kDownloadErrorRangeFailed, 0});
  }
  // A failure to place the file ends the download without a retry, unlike a short reply.
  if (auto error = moveIntoPlace(location, bytes)) return fail(error);
  {
    Hold hold(_lock);
    _finishedLength = bytes;
  }
  finish();
}

// The request's file takes the output's place: a rename, no copy. The sized
// output goes first: a rename over an existing file makes some file systems
// (ext4) write the whole new file out before the rename returns. Across file
// systems the bytes are copied into a new output file instead.
Ref<NSError> QDFileMultiDownloadCenter::moveIntoPlace(NSURL* location, long long bytes) {
  std::string from = fdn::toHost(location->pathText());
  std::string to = fdn::toHost(_filePath->str());
  ::unlink(to.c_str());
  if (std::rename(from.c_str(), to.c_str()) == 0) return nullptr;
  std::error_code error;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
  // The copy counts only at its full length. If file_size itself fails it returns the largest
  // unsigned value, which becomes -1 here and matches no byte count.
  if (error || static_cast<long long>(std::filesystem::file_size(to, error)) != bytes) {
    return qd::downloadError(qd::kDownloadErrorFileFailed,
                             "cannot write the file to " + _filePath->str() + ": " + error.message());
  }
  return nullptr;
}

// Ends the download on a Halt verdict, otherwise asks again after a pause until the retries are
// used up.
void QDFileMultiDownloadCenter::wholeFileFailed(const qd::Judgement& judgement) {
  Ref<NSURL> url;
  int failures;
  {
    Hold hold(_lock);
    if (phase_ != Phase::Transferring) return;
    url = url_;
    failures = ++wholeFailures_;
  }
  std::string address = url->shownText();
  if (judgement.verdict == qd::Verdict::Halt) return fail(qd::downloadError(judgement.code, judgement.reason + " (" + address + ")"));
  qd::DownloadSettings settings = qd::downloadSettings();
  // With retries at 2, failures 1 and 2 each lead to another request and the third ends the
  // download: three requests in all.
  if (failures > settings.retries) {
    return fail(qd::downloadError(qd::kDownloadErrorRangeFailed, "the whole-file request of " + address + " failed " +
                                                                     std::to_string(failures) + " times; last: " +
                                                                     judgement.reason));
  }
  double pause = qd::retryPause(settings, failures, judgement.pause);
  // The captured reference keeps the center alive through the pause. The request is then made from
  // the center's own queue, and its phase check drops it if the download ended meanwhile.
  Ref<QDFileMultiDownloadCenter> self(this);
  dispatch_after_seconds(pause, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [self] {
    self->queue()->addOperationWithFunction([self] { self->requestWholeFile(); });
  });
}
