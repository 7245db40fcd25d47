// Reference counting, zeroing weak references, associated objects.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestClasses.h"
#include "runtime/Associated.h"
#include "runtime/Autorelease.h"

namespace {

// Associations are keyed by the address of these constants and not by their value: both hold 0 and
// still name two separate slots.
const char kKeyA = 0;
const char kKeyB = 0;

TEST(Refs, ReleaseTheObjectWithTheLastReference) {
  int deaths = 0;
  Ref<Tracked> a = make<Tracked>(&deaths);
  Ref<Tracked> b = a;
  EXPECT_EQ(a->retainCount(), 2);
  a = nullptr;
  EXPECT_EQ(deaths, 0);
  b = nullptr;
  EXPECT_EQ(deaths, 1);
}

TEST(WeakRefs, ReadNilOnceTheObjectIsGone) {
  int deaths = 0;
  auto obj = make<Tracked>(&deaths);
  // Neither this reference nor its copy adds to the count, so both must turn nil when obj lets go.
  Weak<Tracked> w = obj;
  Weak<Tracked> copy = w;
  EXPECT_EQ(w.lock(), obj);
  obj = nullptr;
  EXPECT_EQ(deaths, 1) << "a weak reference does not keep the object alive";
  EXPECT_EQ(w.lock(), nullptr);
  EXPECT_EQ(copy.lock(), nullptr);
  EXPECT_EQ(Weak<Tracked>().lock(), nullptr);
}

TEST(WeakRefs, RaceWithTheLastReleaseSafely) {
  for (int round = 0; round < 200; ++round) {
    int deaths = 0;
    auto obj = make<Tracked>(&deaths);
    Weak<Tracked> w = obj;
    std::atomic<bool> go{false};
    std::thread reader([&] {
      // Spinning here until go is set lets the reads overlap the release as closely as possible;
      // otherwise thread start-up could hide the race.
      while (!go.load()) {
      }
      for (int i = 0; i < 50; ++i) (void)w.lock();
    });
    go = true;
    obj = nullptr;
    reader.join();
    // If the reader held a strong reference at the moment of release, the destructor runs on its
    // thread, so deaths may only be read after join().
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(w.lock(), nullptr);
  }
}

TEST(Associations, StoreRetainReplaceAndRemove) {
  int deaths = 0;
  auto owner = make<Animal>();
  // The temporary Ref dies at the end of this statement, leaving the association as the value's
  // only owner.
  objc_setAssociatedObject(owner, &kKeyA, make<Tracked>(&deaths).get(), OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  EXPECT_NE(objc_getAssociatedObject(owner, &kKeyA), nullptr) << "the owner retains the value";
  EXPECT_EQ(objc_getAssociatedObject(owner, &kKeyB), nullptr) << "each key has its own value";
  objc_setAssociatedObject(owner, &kKeyA, make<Tracked>(&deaths).get(), OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  EXPECT_EQ(deaths, 1) << "replacing releases the earlier value";
  objc_setAssociatedObject(owner, &kKeyA, nullptr, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  EXPECT_EQ(deaths, 2) << "storing nil removes and releases";
  EXPECT_EQ(objc_getAssociatedObject(owner, &kKeyA), nullptr);
}

TEST(Associations, AreReleasedWithTheirOwnerAndKeptPerInstance) {
  int deaths = 0;
  auto first = make<Animal>();
  auto second = make<Animal>();
  objc_setAssociatedObject(first, &kKeyA, make<Tracked>(&deaths).get(), OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  objc_setAssociatedObject(second, &kKeyA, make<Tracked>(&deaths).get(), OBJC_ASSOCIATION_RETAIN_NONATOMIC);
  EXPECT_NE(objc_getAssociatedObject(first, &kKeyA), objc_getAssociatedObject(second, &kKeyA));
  // Dropping the first owner must release its own value only, although both owners use the same
  // key.
  first = nullptr;
  EXPECT_EQ(deaths, 1);
  EXPECT_NE(objc_getAssociatedObject(second, &kKeyA), nullptr);
}

TEST(Autorelease, ReleasesAtTheEndOfThePool) {
  int deaths = 0;
  {
    rt::AutoreleasePool pool;
    // detach() gives up the Ref's reference without releasing it, so the pool holds the only one
    // and its end destroys the object.
    rt::autorelease(make<Tracked>(&deaths).detach());
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

}  // namespace
