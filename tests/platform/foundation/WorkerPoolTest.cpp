// Worker pools: which thread takes an item, when the pool grows, and what an item
// leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/WorkerPool.h"
#include "runtime/Autorelease.h"
#include "runtime/ClassDef.h"
#include "runtime/Ref.h"

namespace {

using Clock = std::chrono::steady_clock;

// Spins, bounded, until `done` holds.
template <typename F>
bool waitUntil(F done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// Counts arrivals; wait() returns once `n` have arrived (false when they do not, in time).
class Gate {
 public:
  void arrive() {
    std::lock_guard hold(lock_);
    ++arrived_;
    changed_.notify_all();
  }
  bool wait(int n) {
    std::unique_lock hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return arrived_ >= n; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

class Mortal : public NSObject {
  RT_DECLARE_CLASS(Mortal, NSObject)
 public:
  Mortal(std::atomic<int>* deaths, std::atomic<int>* heirDeaths) : deaths_(deaths), heirDeaths_(heirDeaths) {}
  // Leaves an heir to the innermost autorelease pool, as a dealloc may.
  ~Mortal() override {
    ++*deaths_;
    if (heirDeaths_) rt::autorelease(make<Mortal>(heirDeaths_, nullptr).detach());
  }

 private:
  std::atomic<int>* deaths_;
  std::atomic<int>* heirDeaths_;
};
RT_DEFINE_CLASS(Mortal) {}

TEST(WorkerPool, OneItemAtATimeLandsOnTheSameThread) {
  auto* pool = new fdn::WorkerPool(8);  // pools live as long as the process
  ASSERT_TRUE(waitUntil([&] { return pool->idleCount() == 8; }));
  std::set<std::thread::id> threads;
  for (int i = 0; i < 24; ++i) {
    Gate ran;
    std::thread::id where;
    ASSERT_TRUE(pool->post([&] {
      where = std::this_thread::get_id();
      ran.arrive();
    }));
    ASSERT_TRUE(ran.wait(1)) << "item " << i;
    ASSERT_TRUE(waitUntil([&] { return pool->idleCount() == 8; }));
    threads.insert(where);
  }
  EXPECT_EQ(threads.size(), 1u) << "the last thread to go idle takes the next item";
  EXPECT_EQ(pool->count(), 8u);
}

// Items that wait for each other would hang in a pool that let one item wait for
// a thread another item holds.
TEST(WorkerPool, ItemsPostedBackToBackEachGetAThread) {
  for (unsigned start : {0u, 1u, 3u}) {
    auto* pool = new fdn::WorkerPool(start);
    ASSERT_TRUE(waitUntil([&] { return pool->idleCount() == start; }));
    constexpr int kItems = 5;
    Gate started;
    Gate released;
    for (int i = 0; i < kItems; ++i) {
      ASSERT_TRUE(pool->post([&] {
        started.arrive();
        released.wait(1);
      }));
    }
    EXPECT_TRUE(started.wait(kItems)) << "starting with " << start << " threads";
    released.arrive();
    EXPECT_EQ(pool->count(), std::max<unsigned>(start, kItems)) << "starting with " << start << " threads";
    EXPECT_TRUE(waitUntil([&] { return pool->idleCount() == pool->count(); }));
  }
}

// Pool threads never end, so what an item lets go must be released inside the
// item's own autorelease pool, not at the thread's end.
TEST(WorkerPool, WhatAnItemHoldsGoesWhenItEnds) {
  auto* pool = new fdn::WorkerPool(1);
  std::atomic<int> deaths{0}, heirDeaths{0};
  ASSERT_TRUE(pool->post([held = make<Mortal>(&deaths, &heirDeaths)] {}));
  EXPECT_TRUE(waitUntil([&] { return heirDeaths.load() == 1; }));
  EXPECT_EQ(deaths.load(), 1);
}

}  // namespace
