// QDFileMultiDownloadUnit: the handle through which a client downloads one
// remote file to one local path.
//
//   auto unit = QDFileMultiDownloadUnit::initWithURL(url);
//   unit->setDelegate(client);
//   unit->setOutputPath(path);          // unset: Documents/<yyyyMMddHHmmss>.mp4
//   unit->setResumes(true);             // take up what a failed or killed run left
//   unit->startMultiDownload();         // once per unit
//   ...
//   unit->cancel();                     // no report follows, the partial file goes
//
// The unit probes the length and the validators of the file (FileProbe: a
// HEAD, and a GET of "Range: bytes=0-0" where the HEAD cannot be believed),
// then hands the transfer to a new download center with what the probe found
// and passes the center's reports on.
//
// Reports to the delegate (QDFileMultiDownloadUnitDelegate, weak), on the
// main thread, each only when the delegate responds to it:
//   downloadTaskProgress:(double)                 0..1, never decreasing, last 1.0
//   downloadTaskDidFinishWithSavePath:(NSString*) once: every byte is in the file
//   downloadTaskDidFailWithError:(NSError*)       once, instead of the finish:
//                                                 what failed; the file is gone
//                                                 unless it can be resumed
//   downloadTaskNotice:(NSString*)                a line the person should
//                                                 read (see the center's)
// A unit started without a URL (or with an object that is none) reports a
// failure too, after startMultiDownload has returned.
//
// Resuming (see QDFileMultiDownloadCenter): a unit that resumes leaves the
// output and its state file in place for the center to check against the
// probe; one that does not removes both at the start, as a new download.
// A failed download keeps its partial file when it can be resumed; a cancel
// removes it and its state either way.
//
// Threads: initWithURL:, the setters, startMultiDownload and cancel on the
// main thread; the probe's end runs on the probe's session queue.
#pragma once

#include <mutex>

#include "FileProbe.h"
#include "QDFileMultiDownloadCenter.h"
#include "runtime/Block.h"
#include "runtime/ClassDef.h"

// The probe's answer: the length, or -1 with the reason.
using QDProbeCompletion = Block<void(long long, NSError*)>;

class QDFileMultiDownloadUnit : public NSObject {
  RT_DECLARE_CLASS(QDFileMultiDownloadUnit, NSObject)

 public:
  enum class State { Created, Probing, Transferring, Finished, Failed, Cancelled };

  QDFileMultiDownloadUnit() = default;
  // `url` is kept as it is; an object that is no NSURL fails at start.
  static Ref<QDFileMultiDownloadUnit> initWithURL(id url);

  void startMultiDownload() { msg<void>(this, "startMultiDownload"); }
  void cancel() { msg<void>(this, "cancel"); }
  void getFileTotalLength(NSString* url, QDProbeCompletion* completion) {
    msg<void>(this, "_getFileTotalLengthWithURL:completion:", url, completion);
  }

  Ref<NSObject> url() const { return _url; }
  void setUrl(id url) { _url = url; }
  Ref<NSString> outputPath() const;
  void setOutputPath(NSString* path);
  Ref<NSObject> delegate() const { return _delegate.lock(); }
  void setDelegate(id delegate) { _delegate = delegate; }
  bool resumes() const;
  void setResumes(bool resumes);
  // Seconds the probe waits for each of its requests, whole (a HEAD never
  // answered goes on as a ranged GET after it); 0, the default, takes
  // DownloadSettings::probeTimeout.
  void setProbeDeadline(double seconds);

  State state() const;

  // For a program that ends on a signal (ToolEntryPoints.cpp), on the main
  // thread: ends the download without a report, like cancel, but leaves the
  // partial file and a state naming every written range for a later resume
  // (true) where they can be resumed; a probe under way for a resume leaves
  // what the earlier run left. False when nothing is kept.
  bool stopKeepingPart();
  // What the transfer has counted so far, from any thread; zeros before it starts.
  struct TransferCount {
    long long arrived = 0;      // body bytes received in this run, retries included
    long long heldAtStart = 0;  // bytes an earlier run had written and this one took up
    std::string startedOver;    // why what an earlier run left was not taken up; "" when it was, or none
  };
  TransferCount transferCount() const;

 private:
  void startImpl();
  void cancelImpl();
  void probeImpl(NSString* url, QDProbeCompletion* completion);
  void progressImpl(double progress);
  void finishedImpl(NSString* path);
  void failedImpl(NSError* error);
  void noticeImpl(NSString* text);

  // Called on the probe's queue with its answer.
  void probed(long long length, NSError* error);
  void failSoon(Ref<NSError> error);
  // Moves to an end state; false when the unit had ended already.
  bool end(State state);
  void keepIdentity(const qd::FileIdentity& identity);
  // Removes the output and its state file.
  void removeOutput(NSString* path);

  Ref<NSObject> _url;
  Ref<NSString> _outputPath;
  Weak<NSObject> _delegate;

  mutable std::mutex lock_;
  State state_ = State::Created;
  Ref<QDFileMultiDownloadCenter> center_;
  Ref<FileProbe> probe_;
  qd::FileIdentity identity_;  // what the probe's reply said of the file
  bool resumes_ = false;
  double probeDeadline_ = 0;
};
