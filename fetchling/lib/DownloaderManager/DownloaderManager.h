// DownloaderManager: the process-wide single-request downloader. It fetches
// one remote file with one download request and saves it at outputPath, or,
// when that is unset, as Documents/<yyyyMMddHHmmss>.mp4 (with "-1", "-2", ...
// before ".mp4" while a file of that name exists).
//
//   auto manager = DownloaderManager::sharedDownloaderManager();
//   manager->setDelegate(client);
//   manager->downloadVideoWithURL(url);
//
// Reports to the delegate (DownloaderManagerDelegeate, weak), on the main
// thread, each only when the delegate responds to it:
//   videoDownloadeProgress:downloadTask:(float, task)   0..1 (0 while the size is unknown)
//   videoDidFinishDownloaded:(NSString*)                the file is at that path
//   videoDidFailDownloadWithError:(NSError*)            a reply outside 2xx, a
//                                                       transfer that failed, or
//                                                       a move that failed
// Each download has its own session, which lets the manager go once the
// download has ended. outputPath and delegate are shared by all downloads.
//
// Threads: the setters and downloadVideoWithURL: on the main thread; every
// session call arrives there too.
#pragma once

#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "net/NSURLSession.h"
#include "runtime/ClassDef.h"

class DownloaderManager : public NSObject {
  RT_DECLARE_CLASS(DownloaderManager, NSObject)

  struct Token {
    explicit Token() = default;
  };

 public:
  // Only the shared instance exists; see sharedDownloaderManager().
  explicit DownloaderManager(Token) {}

  static DownloaderManager* sharedDownloaderManager();
  // Allocating or copying a downloader gives the shared one; the zone is ignored.
  static DownloaderManager* allocWithZone(void* zone);
  Ref<DownloaderManager> copyWithZone(void* zone) { return msg<DownloaderManager*>(this, "copyWithZone:", zone); }

  void downloadVideoWithURL(NSURL* url) { msg<void>(this, "downloadVideoWithURL:", url); }

  Ref<NSString> outputPath() const { return _outputPath; }
  void setOutputPath(NSString* path) { _outputPath = path; }
  Ref<NSObject> delegate() const { return _delegate.lock(); }
  void setDelegate(id delegate) { _delegate = delegate; }

 private:
  Ref<DownloaderManager> copyImpl(void* zone);
  void downloadImpl(NSURL* url);
  void didWriteDataImpl(NSURLSession* session, NSURLSessionDownloadTask* task, long long bytesWritten,
                        long long totalBytesWritten, long long totalBytesExpectedToWrite);
  void didFinishDownloadingImpl(NSURLSession* session, NSURLSessionDownloadTask* task, NSURL* location);
  void didCompleteImpl(NSURLSession* session, NSURLSessionTask* task, NSError* error);
  void report(SEL selector, id argument);

  Ref<NSString> _outputPath;
  Weak<NSObject> _delegate;
};
