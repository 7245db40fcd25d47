// FileProbe: finds out what a download is about to fetch, its length and the
// validators of its version, before any range is asked for.
//
//   auto probe = make<FileProbe>();
//   probe->start(url, [](qd::FileIdentity file, Ref<NSError> error) { ... });
//   probe->cancel();   // no answer follows
//
// A HEAD first. Its length is believed only when it is above 0: a HEAD that
// states 0 or no length, is answered with a 4xx (but 408, 429 and 416) or a
// 501, is
// not answered within the deadline, or fails after its retries (transport,
// 5xx) is asked again as a GET of "Range: bytes=0-0", and only that GET's
// answer decides: a 206 with a total, a 416 with "bytes */0" (an empty file),
// or a 200 (a server without ranges, whose Content-Length is the length; the
// body is not read); a 4xx to it ends the probe. The GET is retried under the
// downloader's rules and pauses (DownloadSettings); each request has the
// probe's deadline (start's `deadline`, else DownloadSettings::probeTimeout),
// so no server can hold the probe for ever. Every
// request is judged by its head alone: once the head has come, a body that
// stalls, breaks or outlives the deadline does not make it fail or be asked
// again.
//
// The answer comes once, on the probe's own session queue; the probe keeps
// itself alive until then.
//
// Thread-safety: start once, from any thread; cancel from any thread.
#pragma once

#include <functional>
#include <mutex>

#include "FileIdentity.h"
#include "ReplyJudgement.h"
#include "foundation/NSError.h"
#include "foundation/NSURL.h"
#include "net/NSURLSession.h"
#include "runtime/ClassDef.h"

class FileProbe : public NSObject {
  RT_DECLARE_CLASS(FileProbe, NSObject)

 public:
  // The file's identity (total >= 0), or the error that stopped the probe.
  using Answer = std::function<void(qd::FileIdentity, Ref<NSError>)>;

  FileProbe() = default;
  // `deadline`: seconds one request may take, whole; 0 takes the settings'.
  void start(NSURL* url, Answer answer, double deadline = 0);
  void cancel();

 private:
  enum class Step { Head, RangedGet };
  enum class Stop { None, Deadline, Told };  // why the probe itself ended a request

  void ask(Step step);
  void askLater(Step step, double pause);
  void expire(unsigned attempt);
  void didCompleteImpl(NSURLSession* session, NSURLSessionTask* task, NSError* error);
  void didWriteDataImpl(NSURLSession* session, NSURLSessionDownloadTask* task, long long bytes, long long written,
                        long long expected);
  void headAnswered(NSHTTPURLResponse* response, NSError* error);
  void getAnswered(NSHTTPURLResponse* response, NSError* error);
  // A failure of this step: asked again while retries are left, else `then`.
  void failed(Step step, const qd::Judgement& judgement, const std::function<void()>& then);
  void answer(qd::FileIdentity file, Ref<NSError> error);
  std::string address() const;

  std::mutex lock_;
  Ref<NSURL> url_;
  Answer answer_;
  Ref<NSURLSession> session_;
  Ref<NSURLSessionTask> task_;  // the request out, nil between them
  Step step_ = Step::Head;
  Stop why_ = Stop::None;
  unsigned attempt_ = 0;        // counts requests, so a late deadline finds it stale
  int failures_ = 0;            // of the current step
  bool ended_ = false;
  double deadline_ = 0;
};
