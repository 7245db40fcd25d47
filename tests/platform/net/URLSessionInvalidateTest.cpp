// Invalidation: the session's last call, and the delegate let go after it.
#include <gtest/gtest.h>

#include "net/NSURLError.h"
#include "URLSessionFixture.h"

namespace net_test {
namespace {

using namespace std::chrono_literals;

TEST_F(UrlSessionTest, FinishTasksAndInvalidateLetsTheTaskEndThenReleasesTheDelegate) {
  auto s = session();
  s->downloadTaskWithRequest(request("/big.bin"))->resume();
  s->finishTasksAndInvalidate();
  EXPECT_FALSE(s->downloadTaskWithRequest(request("/small.bin")));
  Weak<SessionDelegate> watched(delegate_);
  delegate_ = nullptr;  // the session's reference is the last one now
  ASSERT_TRUE(runUntil([&] { return !watched.lock(); }));
  EXPECT_FALSE(s->delegate());
}

TEST_F(UrlSessionTest, InvalidateAndCancelEndsRunningTasksFirst) {
  server_->set_fault("/big.bin", media_server::stall_after(1000, 10s));
  auto s = session();
  auto task = s->downloadTaskWithRequest(request("/big.bin"));
  task->resume();
  ASSERT_TRUE(runUntil([&] { return task->countOfBytesReceived() > 0; }));
  s->invalidateAndCancel();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("invalid"); }));
  auto events = delegate_->events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].kind, "completed");
  EXPECT_EQ(events[events.size() - 2].errorCode, NSURLErrorCancelled);
  EXPECT_EQ(events.back().kind, "invalid");
  EXPECT_TRUE(runUntil([&] { return !s->delegate(); }));
}

TEST_F(UrlSessionTest, AnIdleSessionLetsItsDelegateGoAtOnce) {
  auto s = session();
  s->invalidateAndCancel();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("invalid"); }));
  EXPECT_TRUE(runUntil([&] { return !s->delegate(); }));
  EXPECT_EQ(delegate_->events().size(), 1u);
}

TEST_F(UrlSessionTest, TheSharedSessionIgnoresInvalidation) {
  NSURLSession::sharedSession()->invalidateAndCancel();
  std::atomic<bool> done{false};
  NSURLSession::sharedSession()
      ->dataTaskWithURL(NSURL::URLWithString(url("/small.bin")),
                        block<void(NSData*, NSURLResponse*, NSError*)>(
                            [&](NSData*, NSURLResponse*, NSError*) { done = true; }))
      ->resume();
  EXPECT_TRUE(runUntil([&] { return done.load(); }));
}

}  // namespace
}  // namespace net_test
