// QDFileMultiDownloadCenter: fetches one remote file of known length into one
// local file, in parallel byte ranges of 10,485,760 bytes.
//
//   auto center = make<QDFileMultiDownloadCenter>();
//   center->setDelegate(unit);
//   center->multiDownloadWithFileLength(length, url, path);   // returns at once
//
// The file is made at its full length (refused when its volume has less free
// space), the ranges are requested in order, 64 ahead of the last written one
// (the session's per-host limit decides how many run), each with "If-Range"
// naming the probe's validators (setFileIdentity, before the start), and each
// reply is written at its offset only when it is of the probe's version, its
// "Content-Range" names exactly the asked first and last byte (and the probed
// total, or "*") and its body has exactly that many bytes. What a reply
// proves is judged by ReplyJudgement: a range that fails in transport, times
// out or brings the wrong piece is asked again, up to DownloadSettings::retries
// more times with a pause that doubles (or the server's Retry-After, up to
// DownloadSettings::longestPause); a reply of another version or total, or a
// refusal that retrying cannot fix, fails the download at once.
//
// A server without ranges (the probe saw "Accept-Ranges: none" or a 200 to a
// ranged GET, or a range comes back as a 200 of the same version) gets one
// whole-file request instead: the other ranges stop at once, the body goes to
// the request's file and takes the output's place when it is complete and
// exactly the probed length, with the same progress, retries, cancel and
// clean-up. A 200 that brings the whole file after ranges were served is
// that version alone: the pieces are dropped and a notice says so. A range
// reading past the length asked for stops there as a bad reply (the platform
// stops every body at its declared length), so no reply can fill the disk.
// Until a reply (the probe's or a range's) has shown a 206, the first range
// goes alone, whatever the HEAD said of ranges: a server that answers ranges
// with the whole file then sends it once, on that request, rather than once
// per connection.
//
// One version: when the probe named a strong validator (FileIdentity.h),
// each range asks If-Range with it and every 206 must name that same one; a
// piece without it or with another fails the download ("the file changed on
// the server ...", kDownloadErrorFileChanged) and is never stitched in.
//
// A range's body goes straight into the file at its offset, and only when
// the reply's head proves it is that piece (ReplyJudgement's provesPiece:
// a 206 naming the bytes asked, the probed total and the strong
// validator); any other reply's body arrives in a private folder beside the
// file (PiecesFolder.h) to be judged, and never touches the file. So each
// byte is written once, and the bytes of a range that arrived before a cut
// are kept: the range goes on from its first missing byte, asking only for
// the rest (with If-Range), so a proxy that cuts every reply still delivers
// the file. Each cut counts against the range's retries, but one that
// brought bytes is asked again at once and is no failure.
//
// Reports to the delegate (QDFileMultiDownloadCenterDelegate, weak), each on
// the main thread, each only when the delegate responds to it:
//   multiDownloadProgress:(double)        once per written range, never decreasing
//   multiDownloadDidFinished:(NSString*)  once, right after a progress of 1.0,
//                                         when every range has been written once
//                                         (sent only to a delegate that has both)
//   multiDownloadDidFailWithError:(NSError*)  once, instead of the finish
//   multiDownloadNotice:(NSString*)       a line the person should read: the
//                                         pieces held were dropped for a whole
//                                         reply, an earlier run's were not taken
// After a finish, a failure or cancel no report follows, the file handle is
// closed and the session invalidated (none is made after it); after a cancel
// the partial file is gone, and after a failure too unless it can be resumed
// (below). A length of 0 gives an empty file and finishes at once. A cancel
// that comes after the finish was posted but before it ran withdraws it: the
// finish is not delivered and the file goes, so a cancelled download never
// leaves a finished file that nobody heard of.
//
// Resuming: when the probe names a validator that proves the file is the same
// (a strong ETag or Last-Modified, see FileIdentity.h), a state file beside the
// output (ResumeState.h) records the written ranges and how far each range
// begun has come: every kStateStep bytes that arrive and at least once a
// second while bytes arrive; in between, the landed marks beside it
// (LandedMarks.h) say how far each range in flight has come the moment its
// bytes are in the file, so a kill loses none that had landed. What
// of it is on the disk the state names apart: the file's data is flushed
// (fdatasync) every kFlushInterval seconds while bytes arrive, and before
// the state of a stop or a failure; on another boot of the system a resume
// takes up only those bytes (ResumeState.h), so a power cut loses at most
// what came in the last seconds and never stitches in blocks that did not
// reach the disk. A system that names no boot flushes before each state.
// It goes when the download finishes or is cancelled; a download
// whose ranges failed every retry (the network gave out) keeps it and its
// partial file. A center told to resume (setResumes) takes up such a pair
// when the state's address, length, range size and validators match the
// probe's, asks only for the bytes not yet held (each with If-Range: a range
// begun from its first missing byte) and reports progress from the bytes
// held; anything else is logged, removed and started over.
//
// Threads: multiDownloadWithFileLength:url:filePath: may be called on any
// thread; the planning, the range requests and the piece arrivals run on
// `queue`, a concurrent queue two operations wide; `lock` guards the ledger of written ranges,
// the counts and the posting of reports, so reports post in count order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "FileIdentity.h"
#include "LandedMarks.h"
#include "PiecesFolder.h"
#include "RangeLedger.h"
#include "ReplyJudgement.h"
#include "ResumeState.h"
#include "foundation/NSData.h"
#include "foundation/NSFileHandle.h"
#include "foundation/NSLock.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "net/NSURLSession.h"
#include "runtime/ClassDef.h"

class QDFileMultiDownloadCenter : public NSObject {
  RT_DECLARE_CLASS(QDFileMultiDownloadCenter, NSObject)

 public:
  QDFileMultiDownloadCenter();

  // A state is written each time this many bytes have arrived since the
  // last, but not sooner than kStateGap after it (each replaces a file, which
  // costs a write to the disk: a fast network would pay hundreds a second),
  // and every kStateInterval seconds while any have; the file is flushed
  // every kFlushInterval seconds (the interval at which common file systems
  // commit their own journal).
  static constexpr long long kStateStep = 2 << 20;
  static constexpr std::chrono::milliseconds kStateGap{15};
  static constexpr double kStateInterval = 1.0;
  static constexpr double kFlushInterval = 5.0;

  void multiDownloadWithFileLength(long long length, NSURL* url, NSString* filePath) {
    msg<void>(this, "multiDownloadWithFileLength:url:filePath:", length, url, filePath);
  }
  // Made at the first request; nil when the download closed up before it.
  Ref<NSURLSession> session() { return msg<NSURLSession*>(this, "session"); }
  // What the probe learnt of the file (validators, ranges refused); the
  // length given to the start is its total. Set before the start.
  void setFileIdentity(const qd::FileIdentity& identity);
  // Stops the transfers and removes the partial file; no report follows.
  void cancel() { msg<void>(this, "cancel"); }

  // Whether a matching state file beside the output is taken up rather than
  // started over; set before the start.
  void setResumes(bool resumes) { resumes_ = resumes; }

  Ref<NSObject> delegate() const { return _delegate.lock(); }
  void setDelegate(id delegate) { _delegate = delegate; }
  // For a program that ends on a signal (ToolEntryPoints.cpp): stops the
  // transfers as a network that gave out would, keeping the partial file and
  // a state naming every byte written, to the byte, when they can be resumed
  // (true); otherwise removes them as cancel does (false). It waits (a few
  // seconds at most) for the transfers to end, so no byte arrives after the
  // state is written. No report follows.
  bool stopKeepingPart();
  // Body bytes that arrived in this run (retries included), as they arrive,
  // and the bytes an earlier run had written that this one took up; any thread.
  long long arrivedBytes() const;
  long long heldAtStart() const;
  // Why a center told to resume started over; "" when it did not.
  std::string startedOverBecause() const;

  long long totalFileLength() const { return _totalFileLength; }
  long long divideLength() const;
  long long finishedLength() const;
  Ref<NSString> filePath() const { return _filePath; }
  Ref<NSFileHandle> fileHandle() const;
  Ref<NSOperationQueue> queue() const { return _queue; }
  Ref<NSLock> lock() const { return _lock; }

 private:
  // Failing: a failure waits for the replies under way to end (fail).
  enum class Phase { Idle, Transferring, Failing, Ended };
  enum class Mode { Ranges, WholeFile };
  struct Flight {
    std::size_t index = 0;
    Ref<NSURLSessionDownloadTask> task;
    bool checked = false;  // its reply was seen to be a 206
    long long held = 0;    // bytes of the range held before it: its task asks for the rest
    std::size_t slot = kNoSlot;  // its landed marks' slot
    // The bytes of the range held, the ones its task has put in the file included.
    long long heldNow() const;
  };
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  void multiDownloadImpl(long long length, NSURL* url, NSString* filePath);
  Ref<NSURLSession> sessionImpl();
  void cancelImpl();
  void didFinishDownloadingImpl(NSURLSession* session, NSURLSessionDownloadTask* task, NSURL* location);
  void didCompleteImpl(NSURLSession* session, NSURLSessionTask* task, NSError* error);
  void didWriteDataImpl(NSURLSession* session, NSURLSessionDownloadTask* task, long long bytes, long long written,
                        long long expected);
  void didBecomeInvalidImpl(NSURLSession* session, NSError* error);
  // The session once made; nil before (never makes one).
  Ref<NSURLSession> existingSession();

  // Creates the file at its full length; the error when that is impossible.
  Ref<NSError> prepareFile(long long length);
  // Takes up what an earlier run left at the output when its state file
  // shows it holds pieces of this very file; otherwise removes that state.
  bool takeUpEarlierRun();
  // "" with the partial file open when it can take the held ranges.
  std::string reopenPartialFile();
  void saveState(std::uint64_t sequence, const qd::ResumeState& state);
  bool keepsForResume(NSError* error) const;
  // Whether the bytes held are worth a state: proven of the file, in ranges.
  // withFlights: the bytes of the replies under way count (snapshotLocked).
  bool resumable(bool withFlights) const;
  // Writes the state of every byte held so far; false when it failed.
  bool saveFinalState(bool withFlights);
  // The state file once the download has started; nullptr before.
  qd::ResumeStateFile* stateFile() const;
  Ref<NSError> checkFreeSpace(long long length);
  void planRanges();
  // Asks for the next ranges while fewer than kRangesAhead are open.
  void requestMoreRanges();
  void requestRange(std::size_t index);
  // The range a task carries, taken off the list of tasks in flight; the
  // caller calls settled() once it has dealt with the range's end.
  std::optional<Flight> takeTaskRange(unsigned long taskIdentifier);
  void settled(const Flight& flight);
  // Takes up the marks an earlier run of this boot and mount left of the
  // bytes that landed after its last state; true when they held more.
  bool takeUpLandedMarksLocked();
  // Names at once what was taken up, before the marks are made anew.
  void saveTakenUpState();
  void makeLandedMarks();
  // A range that ended without its whole body: asked again, from its first
  // missing byte when its reply had been placed in the file.
  void rangeEnded(const Flight& flight, NSURLSessionTask* task, NSError* error);
  // A reply's body arrived: in the file when placed, else beside it to be judged.
  void pieceArrived(const Flight& flight, NSURLSessionDownloadTask* task, NSURL* location);
  // A placed reply ended, having brought its task's bytes: the range is
  // written when they complete it, and otherwise goes on from there.
  void placedBodyEnded(const Flight& flight, const qd::Judgement& ending);
  void rangeWritten(std::size_t index);
  // What the file holds now, as a state would name it: the written ranges
  // and the ranges begun, with the bytes the replies under way have written
  // so far (withFlights) or without them: a failure names only the bytes of
  // replies that ended well or were cut by the network, not those of
  // replies it has not seen end.
  qd::ResumeState snapshotLocked(long long* held, bool withFlights) const;
  // Writes a state when kStateStep bytes have come since the last (or, for
  // the timer, any byte at all), one at a time, and starts a flush when one
  // is due.
  void saveStateIfDue(bool anyNewByte);
  // Flushes the file's data to disk; false (logged) when it could not.
  bool flushed(NSFileHandle* handle);
  bool flushDueLocked(long long held) const;
  // Flushes the file off the queue, then names `named` as flushed.
  void flushInBackground(qd::HeldRanges named, Ref<NSFileHandle> handle);
  void armStateTimer();
  void rangeFailed(std::size_t index, const std::string& reason, double serverPause = 0, bool progressed = false);
  void retryLater(std::size_t index, int failures, double serverPause);
  // Acts on a judgement that is not Accept.
  void act(std::size_t index, const qd::Judgement& judgement);
  // A range's first bytes: a 200 in their place means the server has no ranges.
  void checkRangeReply(std::size_t index, NSURLSessionDownloadTask* task);
  void stopRange(unsigned long taskIdentifier, std::size_t index, const std::string& reason);

  // One whole-file request (WholeFileTransfer.cpp): stops every range.
  // `adopted`: a range's request that is bringing the whole file already and
  // goes on as the one request; with startRequest a new one is asked. False
  // when the download had switched or ended before.
  bool switchToWholeFile(NSURLSessionDownloadTask* adopted, bool startRequest);
  void requestWholeFile();
  void wholeFileProgress(NSURLSessionDownloadTask* task, long long written);
  void wholeFileArrived(NSURLSessionDownloadTask* task, NSURL* location);
  void wholeFileFailed(const qd::Judgement& judgement);
  Ref<NSError> moveIntoPlace(NSURL* location, long long bytes);

  void finish();
  // Ends the download with `error`: at once, or once the transfers under way
  // have ended when the pieces may be kept for a resume.
  void fail(Ref<NSError> error);
  void endTransfersThenConclude();
  void concludePendingFailure();
  // Keeps the pieces and their state or removes them, closes up, reports.
  void concludeFailure(Ref<NSError> error);
  // A failure after which proven pieces are kept: the network gave out.
  static bool failureKeepsPieces(NSError* error);
  // A transfer ends soon after its cancel, on the network thread; one that
  // does not within this time leaves its last bytes unnamed (asked again).
  static constexpr std::chrono::seconds kTransfersEndWithin{5};
  // Ends the transfers and closes the file; removes it unless kept.
  void closeUp(bool keepFile);
  void postProgress(double progress);
  void postFinish();
  // Whether the posted finish may still be delivered; marks it delivered.
  bool claimFinish();
  void postFailure(Ref<NSError> error);
  // A line for the person: something the download did that they should know
  // of (the log has it too).
  void postNotice(const std::string& text);

  Weak<NSObject> _delegate;
  long long _totalFileLength = 0;
  long long _divideLength = 0;
  long long _finishedLength = 0;
  Ref<NSString> _filePath;
  Ref<NSFileHandle> _fileHandle;
  Ref<NSOperationQueue> _queue;
  Ref<NSURLSession> _session;
  Ref<NSLock> _lock;

  bool resumes_ = false;
  // Guarded by _lock; set once, at the start.
  qd::ResumeIdentity resumeIdentity_;
  std::unique_ptr<qd::ResumeStateFile> state_;
  bool keepsState_ = false;  // the validators prove the file: the state is written
  std::shared_ptr<qd::LandedMarks> marks_;  // set once, before the first range; none when it could not be made

  // Guarded by _lock.
  std::uint64_t stateSequence_ = 0;
  bool stateFailed_ = false;
  Ref<NSError> pendingFailure_;  // reported when Failing ends
  Ref<NSURL> url_;
  qd::FileIdentity identity_;
  Phase phase_ = Phase::Idle;
  qd::RangeLedger ledger_;
  std::size_t nextRange_ = 0;   // the first range never asked for
  std::size_t rangesOpen_ = 0;  // asked for, not yet written (retries included)
  std::map<unsigned long, Flight> inFlight_;  // task identifier -> its range
  qd::PiecesFolder pieces_;  // set once, at the start
  bool stateSaving_ = false;  // a state is being written
  std::string system_;        // the state's systemToken; "" when unknown
  qd::HeldRanges flushed_;    // what the last flush took to disk
  bool flushing_ = false;     // a flush is under way
  int settling_ = 0;          // ranges taken off the flights whose end is being dealt with
  std::chrono::steady_clock::time_point transferStarted_;  // the first range asked
  std::chrono::steady_clock::time_point lastFlush_;        // when the last flush ended
  std::chrono::steady_clock::time_point lastState_;        // when the last state was begun
  std::chrono::steady_clock::duration lastFlushTook_{};
  bool restDueBeforeAFlushLocked(long long held) const;
  long long stateHeld_ = 0;   // the bytes the last state written or being written names
  Mode mode_ = Mode::Ranges;
  unsigned long wholeTask_ = 0;  // the whole-file request in flight, 0 when none
  int wholeFailures_ = 0;
  double postedProgress_ = 0;    // the highest progress posted: reports never go back
  bool rangesConfirmed_ = false; // the server has shown it serves ranges
  enum class Finish { None, Posted, Delivered, Withdrawn };
  Finish finish_ = Finish::None;
  std::mutex sessionOnce_;
  // The tasks whose bytes arrivedBytes() counts while they run, and what
  // those that ended brought; guarded by arrivalsLock_.
  void countArrivals(const Ref<NSURLSessionTask>& task);
  long long countArrivalsLocked() const;
  mutable std::mutex arrivalsLock_;
  mutable std::vector<Ref<NSURLSessionTask>> arriving_;
  mutable long long arrivedByEnded_ = 0;
  long long heldAtStart_ = 0;  // guarded by _lock
  std::string startedOver_;    // guarded by _lock
  bool sessionClosed_ = false;  // guarded by sessionOnce_: closeUp has run
  // The session's last call has run: no task writes any more.
  std::mutex invalidLock_;
  std::condition_variable invalidated_;
  bool sessionInvalid_ = false;  // guarded by invalidLock_
  // Cancels every transfer and waits, a few seconds at most, for the last of them to end.
  void stopTransfers();
};
