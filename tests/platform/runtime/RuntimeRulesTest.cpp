// The runtime's rules: classes, sends, methods, encodings, ivars, properties.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestClasses.h"
#include "runtime/Block.h"

namespace {

// The two replacements return 42 and 7 while Animal gives 4, so a result shows which
// implementation ran. Both fit the encoding "i@:".
int answer42(id, SEL) { return 42; }
int answer7(id, SEL) { return 7; }

TEST(Classes, FoundByNameWithTheirSuperclass) {
  EXPECT_EQ(objc_getClass("Dog"), Dog::runtimeClass());
  EXPECT_EQ(class_getSuperclass(objc_getClass("Dog")), Animal::runtimeClass());
  EXPECT_EQ(class_getSuperclass(objc_getClass("NSObject")), nullptr);
  EXPECT_EQ(objc_getClass("NoSuchClass"), nullptr);
  EXPECT_EQ(objc_getClass(nullptr), nullptr);
}

TEST(Selectors, AreInternedWithDenseIndexes) {
  SEL a = sel("someSelectorForTheTest:");
  // The string has its own storage, so getting the same SEL back shows that selectors are matched
  // by their text and not by the pointer passed in.
  std::string copy = "someSelectorForTheTest:";
  EXPECT_EQ(sel(copy.c_str()), a);
  EXPECT_STREQ(sel_getName(a), "someSelectorForTheTest:");
  SEL b = sel("anotherSelectorForTheTest");
  EXPECT_NE(a->index, b->index);
  EXPECT_LT(b->index, rt::selectorCount());
}

// Puppy registers no methods itself: barks is found in Dog, and the others two levels up in
// Animal. The scaled: result is 4 * 2.5 = 10.
TEST(Sends, ReachMethodsThroughTheClassChain) {
  auto puppy = make<Puppy>();
  EXPECT_EQ(msg<int>(puppy, "legs"), 4);
  EXPECT_EQ(msg<int>(puppy, "barks"), 2);
  EXPECT_DOUBLE_EQ(msg<double>(puppy, "scaled:", 2.5), 10.0);
  Rect r = msg<Rect>(puppy, "frame");
  EXPECT_EQ(r.w, 3);
  EXPECT_EQ(r.h, 4);
}

TEST(Sends, ToNilGiveZeroOrNil) {
  Animal* none = nullptr;
  EXPECT_EQ(msg<int>(none, "legs"), 0);
  EXPECT_EQ(msg<double>(none, "scaled:", 2.0), 0.0);
  EXPECT_EQ(msg<id>(none, "friend"), nullptr);
  // A struct result must come back zeroed as well, not left with whatever was in memory.
  Rect r = msg<Rect>(none, "frame");
  EXPECT_EQ(r.x + r.y + r.w + r.h, 0);
  msg<void>(nullptr, "anything");
}

TEST(Sends, AnUnrecognizedSelectorGivesZero) {
  auto a = make<Animal>();
  // Objective-C itself would raise here; in this runtime an unknown selector acts like a send to
  // nil, so callers that care must ask respondsToSelector first.
  EXPECT_EQ(msg<int>(a, "noSuchMethod"), 0);
  EXPECT_FALSE(respondsToSelector(a, sel("noSuchMethod")));
  EXPECT_TRUE(respondsToSelector(a, sel("legs")));
  EXPECT_TRUE(msg<bool>(a, "respondsToSelector:", sel("legs")));
}

TEST(Sends, ObjectResultsAreStrong) {
  int deaths = 0;
  auto a = make<Animal>();
  {
    // Once this scope ends, the animal's friend reference is the only one left to the object.
    auto t = make<Tracked>(&deaths);
    msg<void>(a, "setFriend:", t);
  }
  // f takes a reference of its own, so clearing the friend on the next line cannot destroy the
  // object.
  Ref<NSObject> f = msg<id>(a, "friend");
  msg<void>(a, "setFriend:", nullptr);
  EXPECT_EQ(deaths, 0) << "the result keeps the friend alive";
  f = nullptr;
  EXPECT_EQ(deaths, 1);
}

TEST(SendsDeathTest, AMismatchedEncodingStopsTheProcess) {
  auto a = make<Animal>();
  // The literal 2 is an int, so the send is encoded as "i@:i" and clashes with the declared
  // double. EXPECT_DEATH runs it in a child process and matches the message.
  EXPECT_DEATH(msg<int>(a, "scaled:", 2), "declared \"d@:d\" but was sent as \"i@:i\"");
}

struct AddCase {
  const char* what;
  // This only picks the target: Animal's class stands for the fresh base class and anything else,
  // including null, for its subclass. Animal itself is never changed.
  Class cls;
  const char* selector;
  bool added;
  // Expected from an instance of the fresh base; the next field is for an instance of its
  // subclass. No real Dog takes part.
  int legsOfAnimal;
  int legsOfDog;
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.what; }

class AddMethod : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddMethod, FollowsTheAddRule) {
  const AddCase& c = GetParam();
  // Classes are registered by name for the whole process, so the case's name is added to keep each
  // pair unique.
  Class base = objc_allocateClassPair(Animal::runtimeClass(), (std::string("Base_") + c.what).c_str(), 0);
  objc_registerClassPair(base);
  Class sub = objc_allocateClassPair(base, (std::string("Sub_") + c.what).c_str(), 0);
  objc_registerClassPair(sub);
  Class target = c.cls == Animal::runtimeClass() ? base : sub;
  // class_createInstance returns an object that the caller already owns, so adopt takes that
  // reference over without adding another.
  auto b = Ref<NSObject>::adopt(class_createInstance(base, 0));
  auto s = Ref<NSObject>::adopt(class_createInstance(sub, 0));
  msg<int>(s, "legs");  // fill the cache first: an add must still be seen
  EXPECT_EQ(class_addMethod(target, sel(c.selector), reinterpret_cast<IMP>(&answer42), "i@:"),
            c.added);
  // Adding to the subclass leaves the base at 4 and gives the subclass 42; adding to the base
  // gives 42 for both.
  EXPECT_EQ(msg<int>(b, "legs"), c.legsOfAnimal);
  EXPECT_EQ(msg<int>(s, "legs"), c.legsOfDog);
  // Adding again never replaces what the class itself has now.
  EXPECT_FALSE(class_addMethod(target, sel(c.selector), reinterpret_cast<IMP>(&answer7), "i@:"));
  // A result of 7 here would mean that the refused second add had still taken effect.
  EXPECT_EQ(msg<int>(s, "legs"), c.legsOfDog);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AddMethod,
    ::testing::Values(
        // An inherited method may be overridden in a class; its superclass keeps its own.
        AddCase{"OverrideInSubclass", nullptr, "legs", true, 4, 42},
        // Overriding in the base reaches the subclass, whose cache had the old one.
        AddCase{"OverrideInBase", Animal::runtimeClass(), "legs", true, 42, 42}),
    [](const auto& info) { return std::string(info.param.what); });

// Here the class defines legs itself, so the add is refused. Animal::legs() sends the message, so
// the 4 really comes through method lookup.
TEST(AddMethod, NeverReplacesAMethodTheClassHas) {
  EXPECT_FALSE(class_addMethod(Animal::runtimeClass(), sel("legs"), reinterpret_cast<IMP>(&answer42), "i@:"));
  EXPECT_EQ(make<Animal>()->legs(), 4);
}

TEST(Ivars, AreFoundByNameThroughTheClassChain) {
  auto d = make<Dog>();
  Ivar age = class_getInstanceVariable(object_getClass(d), "_age");
  ASSERT_NE(age, nullptr);
  EXPECT_STREQ(ivar_getTypeEncoding(age), "i");
  // The offset counts bytes from the start of the object, so the pointer is cast to char* before
  // adding; 7 is the initial value of _age.
  EXPECT_EQ(*reinterpret_cast<int*>(reinterpret_cast<char*>(d.get()) + ivar_getOffset(age)), 7);
  EXPECT_STREQ(ivar_getTypeEncoding(class_getInstanceVariable(Dog::runtimeClass(), "_friend")), "@");
  EXPECT_EQ(class_getInstanceVariable(Dog::runtimeClass(), "_nothing"), nullptr);
}

TEST(Properties, KeepTheirAttributesInOrder) {
  // The properties go on a fresh class so that Animal stays as the other tests expect it.
  Class cls = objc_allocateClassPair(Animal::runtimeClass(), "WithProperties", 0);
  objc_registerClassPair(cls);
  objc_property_attribute_t attrs[] = {{"T", "@\"NSURL\""}, {"&", ""}, {"N", ""}};
  EXPECT_TRUE(class_addProperty(cls, "audioURL", attrs, 3));
  EXPECT_TRUE(class_addProperty(cls, "videoURL", attrs, 3));
  // A name that is already present is refused, which is why the list below has two entries and not
  // three.
  EXPECT_FALSE(class_addProperty(cls, "audioURL", attrs, 3));
  unsigned n = 0;
  objc_property_t* list = class_copyPropertyList(cls, &n);
  ASSERT_EQ(n, 2u);
  EXPECT_STREQ(property_getName(list[0]), "audioURL");
  EXPECT_STREQ(property_getName(list[1]), "videoURL");
  // The text joins each name directly to its value and puts commas between the pairs, so an empty
  // value leaves just the name.
  EXPECT_STREQ(property_getAttributes(list[0]), "T@\"NSURL\",&,N");
  unsigned an = 0;
  objc_property_attribute_t* back = property_copyAttributeList(list[0], &an);
  ASSERT_EQ(an, 3u);
  EXPECT_STREQ(back[0].name, "T");
  EXPECT_STREQ(back[0].value, "@\"NSURL\"");
  EXPECT_STREQ(back[1].name, "&");
  EXPECT_STREQ(back[2].name, "N");
  // Both copy functions return memory that the caller must free, and only after the last read from
  // it.
  std::free(back);
  std::free(list);
}

TEST(KindTests, CountSubclasses) {
  auto p = make<Puppy>();
  EXPECT_TRUE(isKindOfClass(p, Animal::runtimeClass()));
  EXPECT_TRUE(msg<bool>(p, "isKindOfClass:", Dog::runtimeClass()));
  EXPECT_FALSE(isKindOfClass(make<Animal>().get(), Dog::runtimeClass()));
  EXPECT_FALSE(isKindOfClass(nullptr, Animal::runtimeClass()));
  // Membership asks for the exact class, so a Puppy is not a member of Dog although it is a kind
  // of Dog.
  EXPECT_TRUE(isMemberOfClass(p, Puppy::runtimeClass()));
  EXPECT_FALSE(isMemberOfClass(p, Dog::runtimeClass()));
  EXPECT_EQ(kindCast<Dog>(p.get()), p.get());
  // A failed cast gives nil, so the result must be checked before use.
  EXPECT_EQ(kindCast<Dog>(static_cast<id>(make<Animal>().get())), nullptr);
}

TEST(Encodings, ComeFromTheCSignature) {
  // The encoding gives the return type first, then the receiver "@" and the selector ":", then the
  // arguments; legs has none.
  EXPECT_STREQ(method_getTypeEncoding(class_getInstanceMethod(Animal::runtimeClass(), sel("legs"))), "i@:");
  EXPECT_STREQ(method_getTypeEncoding(class_getInstanceMethod(Animal::runtimeClass(), sel("setFriend:"))), "v@:@");
  EXPECT_STREQ(method_getTypeEncoding(class_getInstanceMethod(Animal::runtimeClass(), sel("frame"))), "{Rect=dddd}@:");
  // The extra parentheses keep the commas of the template arguments from splitting the macro's
  // arguments.
  EXPECT_STREQ((rt::methodTypes<void, NSObject*, NSObject*, void*>()), "v@:@@^v");
  EXPECT_STREQ((rt::methodTypes<void, double>()), "v@:d");
  EXPECT_STREQ((rt::methodTypes<void, Block<void(id)>*>()), "v@:@?");
  // A quoted class name is ignored and a block passes for an object, but differing integer types
  // or argument counts do not match.
  EXPECT_TRUE(rt::typesCompatible("v@:@\"NSURL\"", "v@:@"));
  EXPECT_TRUE(rt::typesCompatible("v@:@?", "v@:@"));
  EXPECT_FALSE(rt::typesCompatible("v@:q", "v@:i"));
  EXPECT_FALSE(rt::typesCompatible("v@:@", "v@:@@"));
  EXPECT_TRUE(rt::typesCompatible("B@:@^@", (rt::methodTypes<bool, NSObject*, std::nullptr_t>())))
      << "nil for an error out-parameter";
  // A literal nil can stand in for an object or a pointer, but not for a double.
  EXPECT_FALSE(rt::typesCompatible("v@:d", (rt::methodTypes<void, std::nullptr_t>())));
}

TEST(Blocks, TravelAsObjectsAndCapture) {
  int calls = 0;
  auto b = block([&calls](int by) { calls += by; });
  (*b)(3);
  callBlock<void>(b.get(), 4);
  // Calling a null block does nothing, so the total stays at 3 + 4 = 7 without the 5.
  callBlock(static_cast<Block<void(int)>*>(nullptr), 5);
  EXPECT_EQ(calls, 7);
  EXPECT_STREQ(object_getClassName(b), "NSBlock");
}

}  // namespace
