// Sends from many threads while other threads add and hook methods.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestClasses.h"

namespace {

int legsPlusOne(id self, SEL) { return 5; }

TEST(Threads, SendsStaySafeWhileMethodsChange) {
  // Fresh classes for this test, so that other tests see the usual behaviour.
  Class base = objc_allocateClassPair(Animal::runtimeClass(), "ThreadBase", 0);
  objc_registerClassPair(base);
  std::vector<Class> subs;
  for (int i = 0; i < 8; ++i) {
    Class c = objc_allocateClassPair(base, ("ThreadSub" + std::to_string(i)).c_str(), 0);
    objc_registerClassPair(c);
    subs.push_back(c);
  }
  std::atomic<bool> stop{false};
  std::atomic<long> bad{0};
  std::vector<std::thread> senders;
  for (Class c : subs) {
    senders.emplace_back([c, &stop, &bad] {
      auto obj = Ref<NSObject>::adopt(class_createInstance(c, 0));
      while (!stop.load(std::memory_order_relaxed)) {
        int legs = msg<int>(obj, "legs");
        if (legs != 4 && legs != 5) ++bad;
        if (msg<double>(obj, "scaled:", 1.0) != 4.0) ++bad;
      }
    });
  }
  // The writer adds many selectors (tables grow) and overrides legs class by class.
  for (int i = 0; i < 2000; ++i) {
    std::string name = "added" + std::to_string(i);
    class_addMethod(base, sel(name.c_str()), reinterpret_cast<IMP>(&legsPlusOne), "i@:");
    if (i % 250 == 0)
      class_addMethod(subs[(i / 250) % subs.size()], sel("legs"), reinterpret_cast<IMP>(&legsPlusOne), "i@:");
  }
  stop = true;
  for (auto& t : senders) t.join();
  EXPECT_EQ(bad.load(), 0);
  auto probe = Ref<NSObject>::adopt(class_createInstance(subs[0], 0));
  EXPECT_EQ(msg<int>(probe, "added1999"), 5);
  EXPECT_EQ(msg<int>(probe, "legs"), 5);
}

}  // namespace
