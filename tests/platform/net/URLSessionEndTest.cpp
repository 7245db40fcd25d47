// Every download that ends without a body: one URLSession:task:didCompleteWithError:
// with the platform's code, no file handed over, nothing left in tmp.
#include <gtest/gtest.h>

#include "RefusedPort.h"
#include "net/NSURLError.h"
#include "URLSessionFixture.h"

namespace net_test {
namespace {

using namespace std::chrono_literals;

struct EndCase {
  const char* name;
  std::optional<media_server::Fault> fault;  // on /big.bin
  const char* address;                       // "" : the server's /big.bin; "%port%" replaced
  double timeout;
  bool cancelOnProgress;
  long code;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class BodylessEndTest : public UrlSessionTest, public ::testing::WithParamInterface<EndCase> {};

// The address with a user, a password and a signed query added.
std::string withSecrets(std::string address) {
  if (auto mark = address.find("://"); mark != std::string::npos) address.insert(mark + 3, "alice:TOPSECRET@");
  return address + (address.find('?') == std::string::npos ? "?" : "&") + "sig=TOPSECRET";
}

TEST_P(BodylessEndTest, ReportsOneCompletionWithTheErrorAndLeavesNoFile) {
  const EndCase& c = GetParam();
  if (c.fault) server_->set_fault("/big.bin", *c.fault);
  std::string address = *c.address ? c.address : url("/big.bin");
  if (auto at = address.find("%port%"); at != std::string::npos) {
    address.replace(at, 6, std::to_string(server_->port()));
  }
  test_ports::RefusedPort refused;
  if (address == "closed") address = "http://127.0.0.1:" + std::to_string(refused.port()) + "/big.bin";
  address = withSecrets(address);
  auto s = session(c.timeout);
  auto task = s->downloadTaskWithRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(address)));
  task->resume();
  if (c.cancelOnProgress) {
    ASSERT_TRUE(runUntil([&] { return task->countOfBytesReceived() > 0 || delegate_->has("completed"); }));
    task->cancel();
  }
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  // Anything still queued behind the completion would show up now.
  ASSERT_TRUE(runUntil([&] { return task->state() == NSURLSessionTaskStateCompleted; }));
  auto completed = delegate_->eventsOf("completed");
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0].errorCode, c.code);
  EXPECT_FALSE(delegate_->has("finished"));
  ASSERT_TRUE(task->error());
  EXPECT_EQ(task->error()->code(), c.code);
  EXPECT_FALSE(textOf(task->error()->localizedDescription()).empty());
  // A body cut after its first bytes is kept for its resume data; nothing else is.
  Ref<NSData> resumeData = kindCast<NSURLSessionDownloadTask>(task)->resumeData();
  bool cut = c.code == NSURLErrorNetworkConnectionLost || c.code == NSURLErrorTimedOut;
  EXPECT_EQ(resumeData != nullptr, cut);
  EXPECT_EQ(tmpFiles().size(), resumeData ? 1u : 0u);
  s->discardResumeData(resumeData.get());
  EXPECT_TRUE(tmpFiles().empty());
  // The address is the error's failing URL, and nothing of its secrets is in the description.
  const std::string description = textOf(task->error()->description());
  for (const char* secret : {"TOPSECRET", "alice"}) {
    EXPECT_EQ(description.find(secret), std::string::npos) << description;
  }
  Ref<NSDictionary> info = task->error()->userInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(textOf(info->objectForKey(std::string(NSURLErrorFailingURLStringErrorKey))), address);
  auto failing = kindCast<NSURL>(info->objectForKey(std::string(NSURLErrorFailingURLErrorKey)).get());
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->text(), address);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, BodylessEndTest,
    ::testing::Values(
        EndCase{"ConnectionRefused", std::nullopt, "closed", 60, false, NSURLErrorCannotConnectToHost},
        EndCase{"NotHttp", std::nullopt, "ftp://127.0.0.1:%port%/big.bin", 60, false, NSURLErrorUnsupportedURL},
        EndCase{"RelativeAddress", std::nullopt, "big.bin", 60, false, NSURLErrorUnsupportedURL},
        EndCase{"RedirectToNonHttp", media_server::redirect_to("ftp://127.0.0.1/big.bin"), "", 60, false,
                NSURLErrorUnsupportedURL},
        EndCase{"DroppedMidBody", media_server::drop_after(100000), "", 60, false, NSURLErrorNetworkConnectionLost},
        // The wait for data outlasts what a busy machine takes for the first bytes, and not the stall.
        EndCase{"StallPastTheTimeout", media_server::stall_after(1000, 10s), "", 2, false, NSURLErrorTimedOut},
        EndCase{"Cancelled", media_server::stall_after(1000, 10s), "", 60, true, NSURLErrorCancelled}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UrlSessionTest, CancelBeforeResumeEndsTheTaskWithoutARequest) {
  auto s = session();
  auto task = s->downloadTaskWithRequest(request("/small.bin"));
  task->cancel();
  task->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  EXPECT_EQ(delegate_->eventsOf("completed")[0].errorCode, NSURLErrorCancelled);
  EXPECT_EQ(server_->request_count("/small.bin"), 0u);
}

TEST_F(UrlSessionTest, DataTaskHandlerGetsTheErrorOfABodylessEnd) {
  Ref<NSError> error;
  std::atomic<int> calls{0};
  auto task = NSURLSession::sharedSession()->dataTaskWithURL(
      NSURL::URLWithString("ftp://127.0.0.1/x"),
      block<void(NSData*, NSURLResponse*, NSError*)>([&](NSData*, NSURLResponse*, NSError* e) {
        error = e;
        ++calls;
      }));
  task->resume();
  ASSERT_TRUE(runUntil([&] { return calls.load() > 0; }));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), NSURLErrorUnsupportedURL);
  EXPECT_EQ(textOf(error->domain()), NSURLErrorDomain);
}

}  // namespace
}  // namespace net_test
