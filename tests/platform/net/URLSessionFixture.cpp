/*
 * Gives each test a device folder, a server with two files to fetch, and a delegate that records
 * the calls its sessions make. Each handler turns its arguments into a SessionEvent, and add()
 * appends it to events_ in the order of arrival. Tests wait in runUntil and read copies of that
 * list, with lock_ guarding it against calls arriving meanwhile. TearDown cancels the sessions
 * before it takes away the server and the device root they work with.
 */
#include "URLSessionFixture.h"

#include <unistd.h>

#include "foundation/NSOperationQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"
#include "net/NSURLSessionConfiguration.h"
#include "NetFixture.h"

namespace net_test {

// Each colon in a selector takes one argument, five for didWriteData, so a handler's parameters
// and its string must change together.
RT_DEFINE_CLASS(SessionDelegate) {
  using D = SessionDelegate;
  b.method<&D::didWriteData>("URLSession:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:");
  b.method<&D::didFinish>("URLSession:downloadTask:didFinishDownloadingToURL:");
  b.method<&D::didComplete>("URLSession:task:didCompleteWithError:");
  b.method<&D::didBecomeInvalid>("URLSession:didBecomeInvalidWithError:");
}

void SessionDelegate::add(NSURLSession* session, SessionEvent e) {
  // Asks which queue is running now, so add() must be called from within the delegate call itself.
  e.onDelegateQueue = NSOperationQueue::currentQueue().get() == session->delegateQueue().get();
  std::lock_guard hold(lock_);
  events_.push_back(std::move(e));
}

void SessionDelegate::didWriteData(NSURLSession* session, NSURLSessionDownloadTask* task, long long step,
                                   long long total, long long expected) {
  SessionEvent e;
  e.kind = "progress";
  e.task = task->taskIdentifier();
  e.step = step;
  e.total = total;
  e.expected = expected;
  add(session, std::move(e));
}

void SessionDelegate::didFinish(NSURLSession* session, NSURLSessionDownloadTask* task, NSURL* location) {
  std::string host = fdn::toHost(location->pathText());
  SessionEvent e;
  e.kind = "finished";
  e.task = task->taskIdentifier();
  // Looked up and read during the call, since a download's temporary file need not outlive it.
  e.fileExisted = std::filesystem::exists(host);
  e.fileBytes = readFile(host);
  {
    // This lock ends with its block because add() takes lock_ again, and a std::mutex locked twice
    // by one thread can deadlock. Storing the path first means a test that sees "finished" also
    // finds the file.
    std::lock_guard hold(lock_);
    files_.push_back(host);
  }
  add(session, std::move(e));
}

void SessionDelegate::didComplete(NSURLSession* session, NSURLSessionTask* task, NSError* error) {
  SessionEvent e;
  e.kind = "completed";
  e.task = task->taskIdentifier();
  e.errorCode = error ? error->code() : 0;
  add(session, std::move(e));
}

void SessionDelegate::didBecomeInvalid(NSURLSession* session, NSError*) {
  SessionEvent e;
  e.kind = "invalid";
  add(session, std::move(e));
}

std::vector<SessionEvent> SessionDelegate::events() const {
  std::lock_guard hold(lock_);
  return events_;
}

std::vector<SessionEvent> SessionDelegate::eventsOf(const std::string& kind) const {
  std::vector<SessionEvent> out;
  for (auto& e : events()) {
    if (e.kind == kind) out.push_back(e);
  }
  return out;
}

std::vector<std::string> SessionDelegate::handedFiles() const {
  std::lock_guard hold(lock_);
  return files_;
}

void UrlSessionTest::SetUp() {
  std::filesystem::create_directories(dir_ / "www");
  std::filesystem::create_directories(dir_ / "device");
  // A failed ASSERT skips the test body but not TearDown, which copes with no sessions and a null
  // server_.
  ASSERT_TRUE(fdn::device::createLayout((dir_ / "device").string()).ok());
  fdn::setDeviceRoot((dir_ / "device").string());
  small_ = patternBytes(1000, 3);
  big_ = patternBytes(2 * 1024 * 1024 + 5, 4);
  writeFile(dir_ / "www" / "small.bin", small_);
  writeFile(dir_ / "www" / "big.bin", big_);
  media_server::ServerOptions options;
  options.root = (dir_ / "www").string();
  auto started = media_server::MediaServer::start(options);
  ASSERT_TRUE(started.server) << started.error;
  server_ = std::move(started.server);
  delegate_ = make<SessionDelegate>();
}

void UrlSessionTest::TearDown() {
  for (auto& s : sessions_) s->invalidateAndCancel();
  sessions_.clear();
  server_.reset();
  fdn::setDeviceRoot("/");
}

Ref<NSMutableURLRequest> UrlSessionTest::request(const std::string& path) const {
  return NSMutableURLRequest::requestWithURL(NSURL::URLWithString(url(path)));
}

Ref<NSURLSession> UrlSessionTest::session(double timeout, long perHost) {
  auto config = NSURLSessionConfiguration::defaultSessionConfiguration();
  config->setTimeoutIntervalForRequest(timeout);
  config->setHTTPMaximumConnectionsPerHost(perHost);
  auto queue = make<NSOperationQueue>();
  // One call at a time keeps the recorded order meaningful, such as "completed" before "invalid".
  queue->setMaxConcurrentOperationCount(1);
  auto s = NSURLSession::sessionWithConfiguration(config, delegate_, queue);
  sessions_.push_back(s);
  return s;
}

bool UrlSessionTest::runUntil(const std::function<bool()>& pred, double seconds) {
  return NSRunLoop::main()->runUntil(pred, seconds);
}

std::vector<std::string> UrlSessionTest::tmpFiles() const {
  std::vector<std::string> out;
  std::error_code ec;
  // With ec, a folder that cannot be opened gives an empty list instead of an exception, just as
  // an empty folder does.
  for (auto& entry : std::filesystem::directory_iterator(fdn::toHost(fdn::device::tmpDir()), ec)) {
    out.push_back(entry.path().filename().string());
  }
  return out;
}

}  // namespace net_test
