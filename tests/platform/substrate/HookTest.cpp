// MSHookMessageEx and MSHookIvar: what a hook reaches, what its slot calls.
#include <gtest/gtest.h>

#include <string>

#include "../runtime/TestClasses.h"
#include "substrate/Substrate.h"

namespace {

// Hooks are not undone in these tests, so each one works on new classes under names not used
// before.
Class freshClass(const char* name, Class super) {
  Class c = objc_allocateClassPair(super, name, 0);
  objc_registerClassPair(c);
  return c;
}

Ref<NSObject> instanceOf(Class c) { return Ref<NSObject>::adopt(class_createInstance(c, 0)); }

// The hook is a plain function that cannot capture anything, so it reaches the original through
// this global. Several tests share it, and each successful hook fills it anew.
int (*origLegs)(id, SEL);
int doubledLegs(id self, SEL cmd) { return origLegs(self, cmd) * 2; }

// The second hook needs its own slot: sharing origLegs would overwrite it with doubledLegs, which
// would then call itself forever.
int (*origLegsSecond)(id, SEL);
int plusOneLegs(id self, SEL cmd) { return origLegsSecond(self, cmd) + 1; }

TEST(Hook, OwnMethodIsReplacedAndTheSlotCallsTheOriginal) {
  Class base = freshClass("HookOwnBase", Animal::runtimeClass());
  // The unary plus turns the lambda into a function pointer that can be cast to IMP. The base now
  // has its own legs, giving 3 and, once hooked, 3 * 2 = 6.
  class_addMethod(base, sel("legs"), reinterpret_cast<IMP>(+[](id, SEL) { return 3; }), "i@:");
  Class sub = freshClass("HookOwnSub", base);
  auto subObj = instanceOf(sub);
  EXPECT_EQ(msg<int>(subObj, "legs"), 3);  // cached before the hook
  origLegs = nullptr;
  ASSERT_TRUE(MSHookMessageEx(base, sel("legs"), &doubledLegs, &origLegs));
  ASSERT_NE(origLegs, nullptr);
  EXPECT_EQ(msg<int>(instanceOf(base), "legs"), 6);
  EXPECT_EQ(msg<int>(subObj, "legs"), 6) << "subclasses see the hook, their caches too";
}

TEST(Hook, InheritedSelectorHooksOnlyThatClassAndBelow) {
  Class mid = freshClass("HookInhMid", Animal::runtimeClass());
  Class leaf = freshClass("HookInhLeaf", mid);
  origLegs = nullptr;
  // The new class has no legs of its own, so the slot receives Animal's implementation and the
  // hook gives 4 * 2 = 8.
  ASSERT_TRUE(MSHookMessageEx(mid, sel("legs"), &doubledLegs, &origLegs));
  EXPECT_EQ(msg<int>(instanceOf(mid), "legs"), 8) << "the slot calls the inherited one";
  EXPECT_EQ(msg<int>(instanceOf(leaf), "legs"), 8);
  EXPECT_EQ(make<Animal>()->legs(), 4) << "the superclass is untouched";
}

TEST(Hook, ASecondHookWrapsTheFirst) {
  Class c = freshClass("HookWrap", Animal::runtimeClass());
  ASSERT_TRUE(MSHookMessageEx(c, sel("legs"), &doubledLegs, &origLegs));
  ASSERT_TRUE(MSHookMessageEx(c, sel("legs"), &plusOneLegs, &origLegsSecond));
  // The second slot must hold the first hook, so the calls run from plusOneLegs through
  // doubledLegs to Animal's method.
  EXPECT_EQ(reinterpret_cast<IMP>(origLegsSecond), reinterpret_cast<IMP>(&doubledLegs));
  EXPECT_EQ(msg<int>(instanceOf(c), "legs"), 9) << "latest first: (4 * 2) + 1";
}

struct NoInstall {
  const char* what;
  Class cls;
  const char* selector;
};

TEST(Hook, InstallsNothingWithoutAClassOrAnAnsweredSelector) {
  const NoInstall cases[] = {
      {"nil class", nullptr, "legs"},
      {"unanswered selector", Animal::runtimeClass(), "noSuchSelectorAnywhere"},
  };
  for (const auto& c : cases) {
    // The made-up address is never called. It serves as a marker, because a slot starting at null
    // could not show whether a failed hook had cleared it.
    int (*slot)(id, SEL) = reinterpret_cast<int (*)(id, SEL)>(0x1234);
    EXPECT_FALSE(MSHookMessageEx(c.cls, sel(c.selector), &doubledLegs, &slot)) << c.what;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slot), 0x1234u) << c.what << ": slot untouched";
  }
  EXPECT_FALSE(respondsToSelector(make<Animal>().get(), sel("noSuchSelectorAnywhere")));
}

// This takes an int where scaled: is declared with a double, so "d@:i" meets "d@:d" and the hook
// must be refused.
double (*origScaled)(id, SEL, int);
double wrongScaled(id self, SEL cmd, int by) { return 0; }

TEST(Hook, AMismatchedSignatureInstallsNothing) {
  Class c = freshClass("HookMismatch", Animal::runtimeClass());
  origScaled = nullptr;
  EXPECT_FALSE(MSHookMessageEx(c, sel("scaled:"), &wrongScaled, &origScaled));
  EXPECT_EQ(origScaled, nullptr);
  // The method still works as before: 4 * 2.0 = 8, not the 0 that wrongScaled would return.
  EXPECT_DOUBLE_EQ(msg<double>(instanceOf(c), "scaled:", 2.0), 8.0);
}

TEST(HookIvar, GivesTheLocationOrNone) {
  auto dog = make<Dog>();
  // The result points into the object itself, so it is valid only while dog is alive.
  int* age = MSHookIvar<int>(dog.get(), "_age");
  ASSERT_NE(age, nullptr);
  EXPECT_EQ(*age, 7);
  auto pal = make<Animal>();
  dog->setFriend(pal);
  // This views the Ref's storage as a plain id; a write through it would skip the retain and
  // release that setFriend does.
  id* friendSlot = MSHookIvar<id>(dog.get(), "_friend");
  ASSERT_NE(friendSlot, nullptr);
  EXPECT_EQ(*friendSlot, pal.get());
  EXPECT_EQ(MSHookIvar<id>(dog.get(), "_nothing"), nullptr);
  // The requested type is checked against the ivar's, so an int cannot be read as a double that
  // reaches past its storage.
  EXPECT_EQ(MSHookIvar<double>(dog.get(), "_age"), nullptr) << "wrong type";
  EXPECT_EQ(MSHookIvar<int>(nullptr, "_age"), nullptr);
}

}  // namespace
