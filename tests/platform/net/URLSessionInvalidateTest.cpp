// Invalidation: the session's last call, and the delegate let go after it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "foundation/NSFileHandle.h"
#include "foundation/core/DevicePath.h"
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

// Tasks are made on one thread while another invalidates the session, as a
// client's queue asks for a range while its failure closes the session: each
// task made is all there when the invalidation ends it (the thread sanitizer
// watches the two threads; the moment between them is short, so it is tried
// in many sessions), and each ends once, before the session's last call.
TEST_F(UrlSessionTest, TasksMadeWhileTheSessionIsInvalidatedEndOnceAndWhole) {
  server_->set_fault("/big.bin", media_server::stall_after(0, 10s));
  const std::string device = fdn::device::documentsDir() + "/placed.bin";
  const std::string host = fdn::toHost(device);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  test_files::writeFile(host, std::string(1000, 'x'));
  auto file = NSFileHandle::fileHandleForWritingAtPath(ns(device));
  ASSERT_TRUE(file);
  auto asked = request("/big.bin");

  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    delegate_ = make<SessionDelegate>();
    auto s = session();
    std::atomic<int> made{0};
    std::vector<Ref<NSURLSessionDownloadTask>> tasks;  // the client keeps those it has not started
    std::thread maker([&] {
      for (int i = 0; i < 1000; ++i) {
        NSURLSessionBodyPlacement placement;
        placement.file = file;
        placement.accepts = [](NSHTTPURLResponse*) { return true; };
        auto task = s->downloadTaskWithRequest(asked, placement);
        if (!task) return;
        if (i % 3 == 0) task->resume();
        tasks.push_back(task);
        ++made;
      }
    });
    while (made.load() < 1 + round % 7) std::this_thread::yield();
    s->invalidateAndCancel();
    maker.join();
    ASSERT_TRUE(runUntil([&] { return delegate_->has("invalid"); }));
    std::map<unsigned long, int> ends;
    for (const auto& e : delegate_->eventsOf("completed")) ++ends[e.task];
    ASSERT_EQ(ends.size(), tasks.size());
    for (const auto& [task, count] : ends) EXPECT_EQ(count, 1) << "task " << task;
    EXPECT_EQ(delegate_->events().back().kind, "invalid");
  }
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
