// A simulated device, a fault server, and a delegate that writes down every
// session call it gets, for the URL-session tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "media_server/MediaServer.h"
#include "net/NSURLSession.h"

namespace net_test {

// One delegate call as seen by the delegate.
struct SessionEvent {
  std::string kind;  // "progress", "finished", "completed", "invalid"
  unsigned long task = 0;
  long long step = 0, total = 0, expected = 0;  // progress
  bool fileExisted = false;                     // finished: the file was there during the call
  std::string fileBytes;                        // finished: its contents
  long errorCode = 0;                           // completed: 0 for nil
  bool onDelegateQueue = false;                 // the call ran on the session's delegate queue
};

class SessionDelegate : public NSObject {
  RT_DECLARE_CLASS(SessionDelegate, NSObject)

 public:
  std::vector<SessionEvent> events() const;
  std::vector<SessionEvent> eventsOf(const std::string& kind) const;
  bool has(const std::string& kind) const { return !eventsOf(kind).empty(); }
  // Paths of the files handed over, so a test can check they are gone.
  std::vector<std::string> handedFiles() const;

 private:
  void didWriteData(NSURLSession* session, NSURLSessionDownloadTask* task, long long step, long long total,
                    long long expected);
  void didFinish(NSURLSession* session, NSURLSessionDownloadTask* task, NSURL* location);
  void didComplete(NSURLSession* session, NSURLSessionTask* task, NSError* error);
  void didBecomeInvalid(NSURLSession* session, NSError* error);
  void add(NSURLSession* session, SessionEvent e);

  mutable std::mutex lock_;
  std::vector<SessionEvent> events_;
  std::vector<std::string> files_;
};

class UrlSessionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string url(const std::string& path) const { return server_->url(path); }
  Ref<NSMutableURLRequest> request(const std::string& path) const;
  // A session with its own serial delegate queue and the recording delegate.
  Ref<NSURLSession> session(double timeout = 60.0, long perHost = 6);
  // Runs the main loop (bounded) until pred holds.
  bool runUntil(const std::function<bool()>& pred, double seconds = 20.0);
  // The files in the device's tmp folder right now.
  std::vector<std::string> tmpFiles() const;

  test_files::TempFolder dir_{"url-session"};  // first: gone after all that may use it
  std::string small_, big_;
  Ref<SessionDelegate> delegate_;
  std::unique_ptr<media_server::MediaServer> server_;
  std::vector<Ref<NSURLSession>> sessions_;
};

}  // namespace net_test
