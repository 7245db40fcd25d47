// Download and data tasks through the session classes: what the delegate is
// told, on which queue, and what happens to the temporary file.
#include <gtest/gtest.h>

#include <atomic>

#include "foundation/NSOperationQueue.h"
#include "foundation/RunLoop.h"
#include "net/NSURLError.h"
#include "net/NSURLSessionConfiguration.h"
#include "URLSessionFixture.h"

namespace net_test {
namespace {

TEST_F(UrlSessionTest, DownloadTaskReportsProgressThenTheFileThenCompletionOnTheDelegateQueue) {
  auto s = session();
  auto task = s->downloadTaskWithRequest(request("/big.bin"));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->state(), NSURLSessionTaskStateSuspended);
  task->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));

  // The log is read from its end: completed is last, finished comes just before it, and everything
  // earlier must be progress.
  auto events = delegate_->events();
  // This has to stop the test, because the unsigned size() - 2 below would wrap around on a log
  // with fewer than two events.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 2].kind, "finished");
  EXPECT_EQ(events.back().kind, "completed");
  EXPECT_EQ(events.back().errorCode, 0);
  long long last = 0, sum = 0;
  // Writing i + 2 < size() leaves out the last two events without an unsigned subtraction.
  for (std::size_t i = 0; i + 2 < events.size(); ++i) {
    ASSERT_EQ(events[i].kind, "progress");
    // Totals must grow strictly, starting above zero, so a repeated report or one that adds no
    // bytes fails here.
    EXPECT_GT(events[i].total, last);
    EXPECT_EQ(events[i].expected, static_cast<long long>(big_.size()));
    last = events[i].total;
    sum += events[i].step;
  }
  EXPECT_EQ(last, static_cast<long long>(big_.size()));
  // The steps must add up to the final total: steps of 400 and 600 go with totals of 400 and 1000,
  // and a lost or doubled report breaks the sum.
  EXPECT_EQ(sum, last);
  for (const auto& e : events) EXPECT_TRUE(e.onDelegateQueue) << e.kind;

  const SessionEvent& finished = events[events.size() - 2];
  // The existence and the bytes come from what the event recorded, since the file itself is
  // expected to be gone by the time the test looks.
  EXPECT_TRUE(finished.fileExisted);
  EXPECT_EQ(finished.fileBytes, big_);
  ASSERT_EQ(delegate_->handedFiles().size(), 1u);
  // A handed-over file does not outlast the task, so a delegate has to read or move it while it is
  // being told about it.
  EXPECT_FALSE(std::filesystem::exists(delegate_->handedFiles()[0]));
  EXPECT_TRUE(tmpFiles().empty());
  EXPECT_EQ(task->state(), NSURLSessionTaskStateCompleted);
  EXPECT_FALSE(task->error());
  auto http = kindCast<NSHTTPURLResponse>(task->response());
  ASSERT_TRUE(http);
  EXPECT_EQ(http->statusCode(), 200);
}

// An HTTP error status is still a finished transfer: the body arrives as a file and the completion
// carries error code 0, so callers must look at the status code themselves.
TEST_F(UrlSessionTest, ErrorStatusStillHandsOverItsBody) {
  auto s = session();
  s->downloadTaskWithRequest(request("/missing.bin"))->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  EXPECT_TRUE(delegate_->has("finished"));
  EXPECT_EQ(delegate_->eventsOf("completed")[0].errorCode, 0);
}

// One row of the reply table: the method and the optional server fault go in, and the remaining
// fields are what the reply must show.
struct DataCase {
  const char* name;
  const char* method;
  std::optional<media_server::Fault> fault;
  long status;
  // A value of -1 is compared as it stands and means that the reply gave no length.
  long long expectedLength;  // -2: the file's size; -3: not checked
  // When false, the body must be empty, even if the reply announces the file's length.
  bool bodyIsFile;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside DataCase;
// failures then print the row's name instead of raw bytes.
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface is used because UrlSessionTest is already a test fixture; TestWithParam would
// bring in a second testing::Test base.
class DataTaskTest : public UrlSessionTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(DataTaskTest, CompletionRunsOnceOffTheMainThreadWithTheReply) {
  const DataCase& c = GetParam();
  // The fault has to be in place before resume(), or the request could reach the server first.
  if (c.fault) server_->set_fault("/small.bin", *c.fault);
  auto r = request("/small.bin");
  r->setHTTPMethod(ns(c.method));
  r->setValue(ns("x"), ns("X-Probe"));
  std::atomic<int> calls{0};
  // Starts as true so that the later check passes only if the handler really stored false.
  std::atomic<bool> onMain{true};
  Ref<NSData> body;
  Ref<NSURLResponse> response;
  Ref<NSError> error;
  auto task = NSURLSession::sharedSession()->dataTaskWithRequest(
      r, block<void(NSData*, NSURLResponse*, NSError*)>([&](NSData* d, NSURLResponse* resp, NSError* e) {
           body = d;
           response = resp;
           error = e;
           onMain = isMainThread();
           // The count goes up last. The test thread reads the plain references only after seeing
           // it above zero, and that atomic order makes the earlier writes visible to it.
           ++calls;
         }));
  task->resume();
  ASSERT_TRUE(runUntil([&] { return calls.load() > 0; }));
  // Later work on the queue shows a second call if there were one.
  std::atomic<bool> drained{false};
  NSURLSession::sharedSession()->delegateQueue()->addOperationWithFunction([&] { drained = true; });
  ASSERT_TRUE(runUntil([&] { return drained.load(); }));
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(onMain.load());
  // This holds for the 405 row too, as a refused HEAD is a reply and not a failure to load.
  ASSERT_FALSE(error) << textOf(error->description());
  auto http = kindCast<NSHTTPURLResponse>(response);
  ASSERT_TRUE(http);
  EXPECT_EQ(http->statusCode(), c.status);
  // Only -2 is replaced by the real size; HeadWithoutLength keeps -1, so the response must report
  // -1 and the header lookup below must give empty text.
  long long expected = c.expectedLength == -2 ? static_cast<long long>(small_.size()) : c.expectedLength;
  if (expected != -3) {
    EXPECT_EQ(http->expectedContentLength(), expected);
    // The mixed capitals check that looking up a response header ignores case.
    EXPECT_EQ(textOf(http->allHeaderFields()->objectForKey("CONTENT-length")),
              expected >= 0 ? std::to_string(expected) : "");
  }
  EXPECT_EQ(body->contents(), c.bodyIsFile ? small_ : "");
  auto recorded = server_->requests();
  ASSERT_FALSE(recorded.empty());
  // The method is checked as the server saw it, so a HEAD sent as a GET would fail even if the
  // reply looked right.
  EXPECT_EQ(recorded.back().method, c.method);
}

// The row names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Replies, DataTaskTest,
    ::testing::Values(DataCase{"Get", "GET", std::nullopt, 200, -2, true},
                      DataCase{"Head", "HEAD", std::nullopt, 200, -2, false},
                      DataCase{"HeadWithoutLength", "HEAD",
                               media_server::fault_of(media_server::FaultKind::HeadNoContentLength), 200, -1, false},
                      DataCase{"HeadRefused", "HEAD", media_server::fault_of(media_server::FaultKind::HeadRefused),
                               405, -3, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UrlSessionTest, RequestHeadersReachTheServerAndReadBackWithoutRegardToCase) {
  auto r = request("/small.bin");
  r->setValue(ns("bytes=10-19"), ns("Range"));
  r->setValue(ns("bytes=0-9"), ns("range"));  // replaces, does not add
  EXPECT_EQ(textOf(r->valueForHTTPHeaderField(ns("RANGE"))), "bytes=0-9");
  // Both spellings share one entry, which keeps the value set last.
  ASSERT_EQ(r->allHTTPHeaderFields()->count(), 1u);
  auto s = session();
  s->downloadTaskWithRequest(r)->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].range, "bytes=0-9");
  // Byte ranges include both ends, so bytes=0-9 is ten bytes, matching substr(0, 10).
  EXPECT_EQ(delegate_->eventsOf("finished")[0].fileBytes, small_.substr(0, 10));
}

TEST_F(UrlSessionTest, PerHostLimitBoundsOpenConnections) {
  // The delay makes the six transfers overlap; with instant replies the limit might never be put
  // under pressure.
  server_->set_fault("/small.bin", media_server::delay_by(std::chrono::milliseconds(100)));
  auto s = session(60.0, 2);
  for (int i = 0; i < 6; ++i) s->downloadTaskWithRequest(request("/small.bin"))->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->eventsOf("completed").size() == 6; }));
  // This is an upper bound only, but the count below makes sure that all six tasks were really
  // sent, once each.
  EXPECT_LE(server_->peak_open_connections(), 2);
  EXPECT_EQ(server_->request_count("/small.bin"), 6u);
}

// Neither task is resumed, so identifiers and the original request must be there from creation.
// Data and download tasks draw on the same set of numbers.
TEST_F(UrlSessionTest, TaskIdentifiersAreDistinctWithinASession) {
  auto s = session();
  auto a = s->downloadTaskWithRequest(request("/small.bin"));
  auto b = s->dataTaskWithRequest(request("/small.bin"));
  EXPECT_NE(a->taskIdentifier(), b->taskIdentifier());
  EXPECT_EQ(textOf(a->originalRequest()->URL()->absoluteString()), url("/small.bin"));
}

}  // namespace
}  // namespace net_test

namespace net_test {
namespace {

TEST_F(UrlSessionTest, ATaskWaitingForAConnectionCanBeCancelledWithoutARequest) {
  // The big file stalls after 1000 bytes, so it keeps the session's single connection busy while
  // the other task waits.
  server_->set_fault("/big.bin", media_server::stall_after(1000, std::chrono::seconds(10)));
  auto s = session(60.0, 1);
  auto running = s->downloadTaskWithRequest(request("/big.bin"));
  auto waiting = s->downloadTaskWithRequest(request("/small.bin"));
  running->resume();
  waiting->resume();
  // Received bytes prove that the first task holds the connection; cancelling before that could
  // hit a task that was not waiting yet.
  ASSERT_TRUE(runUntil([&] { return running->countOfBytesReceived() > 0; }));
  waiting->cancel();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  auto completed = delegate_->eventsOf("completed");
  // Just one completion may exist here, since the running task is still stalled.
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0].task, waiting->taskIdentifier());
  EXPECT_EQ(completed[0].errorCode, NSURLErrorCancelled);
  EXPECT_EQ(server_->request_count("/small.bin"), 0u);
  // Cancelling ends the stalled transfer at once, and its completion is awaited so that no task is
  // left running when the test ends.
  running->cancel();
  ASSERT_TRUE(runUntil([&] { return delegate_->eventsOf("completed").size() == 2; }));
}

TEST_F(UrlSessionTest, WaitingTasksStartAsConnectionsFree) {
  auto s = session(60.0, 2);
  std::vector<Ref<NSURLSessionDownloadTask>> tasks;
  // Even indexes take the big file and odd ones the small, so seven tasks make four big and three
  // small downloads.
  for (int i = 0; i < 7; ++i) tasks.push_back(s->downloadTaskWithRequest(request(i % 2 ? "/small.bin" : "/big.bin")));
  for (auto& t : tasks) t->resume();
  // With two connections, all seven can complete only if each one that ends lets a waiting task
  // start.
  ASSERT_TRUE(runUntil([&] { return delegate_->eventsOf("completed").size() == 7; }));
  for (const auto& e : delegate_->eventsOf("completed")) EXPECT_EQ(e.errorCode, 0);
  EXPECT_EQ(delegate_->eventsOf("finished").size(), 7u);
  EXPECT_LE(server_->peak_open_connections(), 2);
}

}  // namespace
}  // namespace net_test
