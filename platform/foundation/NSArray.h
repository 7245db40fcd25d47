// NSArray and NSMutableArray: ordered lists of objects (strong references).
// Enumerate in C++ with a range-for over the array; by message with the methods
// below. NSNotFound marks "no index". Not thread-safe: one thread at a time.
#pragma once

#include <climits>
#include <initializer_list>
#include <vector>

#include "runtime/Block.h"
#include "runtime/ClassDef.h"

inline constexpr long NSNotFound = LONG_MAX;

class NSArray : public NSObject {
  RT_DECLARE_CLASS(NSArray, NSObject)
 public:
  NSArray() = default;
  explicit NSArray(std::vector<Ref<NSObject>> items) : items_(std::move(items)) {}
  static Ref<NSArray> arrayWithObjects(std::initializer_list<id> objects);

  unsigned long count() const { return items_.size(); }
  Ref<NSObject> objectAtIndex(unsigned long i) const;  // nil out of range
  Ref<NSObject> firstObject() const;
  Ref<NSObject> lastObject() const;
  bool containsObject(id obj) const;
  // The first index whose object passes; the test may set *stop to end early.
  using Test = Block<bool(id, unsigned long, bool*)>;
  unsigned long indexOfObjectPassingTest(Test* test) const;
  Ref<NSObject> description() const;

  const std::vector<Ref<NSObject>>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 protected:
  std::vector<Ref<NSObject>> items_;
};

class NSMutableArray : public NSArray {
  RT_DECLARE_CLASS(NSMutableArray, NSArray)
 public:
  using NSArray::NSArray;
  static Ref<NSMutableArray> array() { return make<NSMutableArray>(); }
  static Ref<NSMutableArray> arrayWithArray(NSArray* other);

  void addObject(id obj);  // nil is ignored
  void insertObjectAtIndex(id obj, unsigned long index);
  void removeObjectAtIndex(unsigned long index);  // out of range: nothing
  void removeObject(id obj);
  void removeAllObjects() { items_.clear(); }
};
