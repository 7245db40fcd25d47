// The run loop, timers, the main queue, operation queues and dispatch_once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSProgress.h"
#include "foundation/NSTimer.h"
#include "foundation/RunLoop.h"

namespace {

class Ticker : public NSObject {
  RT_DECLARE_CLASS(Ticker, NSObject)
 public:
  explicit Ticker(int* deaths = nullptr) : deaths_(deaths) {}
  ~Ticker() override {
    if (deaths_) ++*deaths_;
  }
  void tick() { ++ticks; }
  int ticks = 0;

 private:
  int* deaths_;
};
RT_DEFINE_CLASS(Ticker) { b.method<&Ticker::tick>("tick"); }

TEST(MainQueue, RunsWorkOnTheMainThreadInPostingOrder) {
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i)
      dispatch_async(dispatch_get_main_queue(), [&order, i] {
        EXPECT_TRUE(isMainThread());
        order.push_back(i);
      });
  });
  poster.join();
  ASSERT_TRUE(NSRunLoop::main()->runUntil([&] { return order.size() == 100; }, 5));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(Timers, RepeatOnTheManualClockAndHoldTheirTargetUntilInvalidated) {
  NSRunLoop* loop = NSRunLoop::main();
  loop->useManualClock();
  int deaths = 0;
  Ref<NSTimer> timer;
  Ticker* raw;
  {
    auto ticker = make<Ticker>(&deaths);
    raw = ticker.get();
    timer = NSTimer::scheduledTimerWithTimeInterval(0.01, ticker, sel("tick"), nullptr, true);
  }
  EXPECT_EQ(deaths, 0) << "the timer holds its target";
  loop->advanceClock(0.005);
  EXPECT_EQ(raw->ticks, 0);
  loop->advanceClock(0.1);
  EXPECT_EQ(raw->ticks, 10);
  timer->invalidate();
  EXPECT_EQ(deaths, 1) << "invalidating releases the target";
  loop->advanceClock(0.1);
  loop->useSteadyClock();
}

TEST(Timers, AOneShotTimerFiresOnceAndInvalidatesItself) {
  NSRunLoop* loop = NSRunLoop::main();
  loop->useManualClock();
  int fired = 0;
  auto t = NSTimer::scheduledTimerWithTimeInterval(1.0, false, block([&](NSTimer*) { ++fired; }).get());
  loop->advanceClock(5);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(t->isValid());
  loop->useSteadyClock();
}

TEST(OperationQueues, RunConcurrentlyAndKnowTheirQueue) {
  auto queue = make<NSOperationQueue>();
  std::atomic<int> inside{0}, peak{0}, done{0};
  std::atomic<bool> sawQueue{true};
  NSOperationQueue* raw = queue.get();
  for (int i = 0; i < 8; ++i) {
    queue->addOperationWithFunction([&, raw] {
      int now = ++inside;
      int p = peak.load();
      while (now > p && !peak.compare_exchange_weak(p, now)) {
      }
      if (NSOperationQueue::currentQueue().get() != raw) sawQueue = false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      --inside;
      ++done;
    });
  }
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(done.load(), 8);
  EXPECT_GT(peak.load(), 1) << "operations overlap";
  EXPECT_TRUE(sawQueue.load());
  EXPECT_EQ(NSOperationQueue::currentQueue().get(), NSOperationQueue::mainQueue()) << "on the main thread";
}

TEST(OperationQueues, HonourTheirConcurrencyLimit) {
  auto queue = make<NSOperationQueue>();
  queue->setMaxConcurrentOperationCount(1);
  std::atomic<int> inside{0}, peak{0};
  for (int i = 0; i < 6; ++i)
    queue->addOperationWithFunction([&] {
      int now = ++inside;
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      --inside;
    });
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(peak.load(), 1);
}

TEST(Dispatch, OnceRunsExactlyOnceUnderConcurrentCallers) {
  static dispatch_once_t token;
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { dispatch_once(&token, [&] { ++runs; }); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs.load(), 1);
}

TEST(Progress, FractionIsCompletedOverTotal) {
  auto p = NSProgress::progressWithTotalUnitCount(300);
  p->setCompletedUnitCount(156);
  EXPECT_DOUBLE_EQ(p->fractionCompleted(), 0.52);
  EXPECT_EQ(msg<int64_t>(p, "completedUnitCount") / 3, 52);
  EXPECT_EQ(NSProgress::progressWithTotalUnitCount(0)->fractionCompleted(), 0.0);
}

}  // namespace
