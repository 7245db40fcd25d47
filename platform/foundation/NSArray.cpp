/*
 * Keeps an ordered vector of strong references and answers questions about it by index and by
 * equality; the mutable subclass edits the same vector in place. An index out of range is no
 * error: readers give nil and editors do nothing. Methods that store single objects drop nil ones,
 * while the vector constructor takes its items as they come.
 */
#include "foundation/NSArray.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/Description.h"
#include "foundation/NSString.h"

RT_DEFINE_CLASS(NSArray) {
  b.method<&NSArray::count>("count");
  b.method<&NSArray::objectAtIndex>("objectAtIndex:");
  b.method<&NSArray::firstObject>("firstObject");
  b.method<&NSArray::lastObject>("lastObject");
  b.method<&NSArray::containsObject>("containsObject:");
  b.method<&NSArray::indexOfObjectPassingTest>("indexOfObjectPassingTest:");
  b.method<&NSArray::description>("description");
}

RT_DEFINE_CLASS(NSMutableArray) {
  b.method<&NSMutableArray::addObject>("addObject:");
  b.method<&NSMutableArray::insertObjectAtIndex>("insertObject:atIndex:");
  b.method<&NSMutableArray::removeObjectAtIndex>("removeObjectAtIndex:");
  b.method<&NSMutableArray::removeObject>("removeObject:");
  b.method<&NSMutableArray::removeAllObjects>("removeAllObjects");
}

// Nil entries are skipped and the rest close up: {a, nil, b} gives count 2 with b at index 1.
Ref<NSArray> NSArray::arrayWithObjects(std::initializer_list<id> objects) {
  std::vector<Ref<NSObject>> items;
  for (id o : objects)
    if (o) items.emplace_back(o);
  return make<NSArray>(std::move(items));
}

Ref<NSObject> NSArray::objectAtIndex(unsigned long i) const {
  return i < items_.size() ? items_[i] : nullptr;
}
Ref<NSObject> NSArray::firstObject() const { return items_.empty() ? nullptr : items_.front(); }
Ref<NSObject> NSArray::lastObject() const { return items_.empty() ? nullptr : items_.back(); }

bool NSArray::containsObject(id obj) const {
  return std::any_of(items_.begin(), items_.end(),
                     [obj](const Ref<NSObject>& o) { return objectsEqual(o.get(), obj); });
}

// The result is an index into the copy taken at the start, so after a test that edits the array it
// may name another object there.
unsigned long NSArray::indexOfObjectPassingTest(Test* test) const {
  if (!test) return NSNotFound;
  // A copy, so that a test which edits the array cannot invalidate the walk.
  std::vector<Ref<NSObject>> snapshot = items_;
  for (unsigned long i = 0; i < snapshot.size(); ++i) {
    bool stop = false;
    // The result is looked at before stop, so an object that passes while setting stop is still
    // found.
    if ((*test)(snapshot[i].get(), i, &stop)) return i;
    if (stop) break;
  }
  return NSNotFound;
}

Ref<NSObject> NSArray::description() const {
  std::string out = "(\n";
  for (size_t i = 0; i < items_.size(); ++i)
    out += "    " + describe(items_[i].get()) + (i + 1 < items_.size() ? ",\n" : "\n");
  out += ")";
  return ns(out);
}

// Copies the vector, so later edits leave other alone, though both hold the same objects.
Ref<NSMutableArray> NSMutableArray::arrayWithArray(NSArray* other) {
  return make<NSMutableArray>(other ? other->items() : std::vector<Ref<NSObject>>{});
}

void NSMutableArray::addObject(id obj) {
  if (obj) items_.emplace_back(obj);
}

// An index equal to the count appends: with 3 objects, 3 is accepted and 4 is ignored.
void NSMutableArray::insertObjectAtIndex(id obj, unsigned long index) {
  if (obj && index <= items_.size()) items_.insert(items_.begin() + index, Ref<NSObject>(obj));
}

void NSMutableArray::removeObjectAtIndex(unsigned long index) {
  if (index < items_.size()) items_.erase(items_.begin() + index);
}

// Removes every equal object, not just the first: [a, b, a] without a leaves [b].
void NSMutableArray::removeObject(id obj) {
  std::erase_if(items_, [obj](const Ref<NSObject>& o) { return objectsEqual(o.get(), obj); });
}
