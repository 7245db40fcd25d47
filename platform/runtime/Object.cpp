/*
 * Ends object lifetimes, hands out weak references and registers the root class. Weak references
 * point at a WeakControl shared with the object, so they can outlive it and still learn that it is
 * gone. Reading the object out and clearing it both take the control's mutex, so a weak load
 * either gets a strong reference or null. The root's basic methods are plain functions added by
 * defineRoot.
 */
#include "runtime/Object.h"

#include <mutex>

#include "runtime/Associated.h"
#include "runtime/Block.h"
#include "runtime/ClassDef.h"

namespace rt {

struct WeakControl {
  // The first reference is the object's own, dropped in destroyObject.
  std::atomic<int32_t> refs{1};
  std::mutex mutex;           // held while an object is read out or cleared
  const NSObject* object;     // null once the object has begun to be destroyed
};

// Adds a reference only while the count is above zero, since a plain increment could revive an
// object already being destroyed. A failed exchange reloads n, so the zero test runs again.
bool tryRetain(const NSObject* obj) noexcept {
  int32_t n = obj->refs_.load(std::memory_order_relaxed);
  while (n > 0) {
    if (obj->refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

WeakControl* weakControlFor(const NSObject* obj) {
  WeakControl* c = obj->weak_.load(std::memory_order_acquire);
  if (!c) {
    auto* fresh = new WeakControl;
    fresh->object = obj;
    // If another thread published its control first, the failed exchange puts that one in c.
    if (obj->weak_.compare_exchange_strong(c, fresh, std::memory_order_acq_rel)) {
      c = fresh;
    } else {
      delete fresh;
    }
  }
  weakControlRetain(c);
  return c;
}

void weakControlRetain(WeakControl* c) noexcept { c->refs.fetch_add(1, std::memory_order_relaxed); }

void weakControlRelease(WeakControl* c) noexcept {
  if (c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete c;
}

NSObject* weakLoad(WeakControl* c) noexcept {
  std::lock_guard lock(c->mutex);
  // Between the last release and the clearing in destroyObject, object is still set but its count
  // is zero; tryRetain then fails.
  if (!c->object || !tryRetain(c->object)) return nullptr;
  return const_cast<NSObject*>(c->object);
}

void destroyObject(const NSObject* obj) noexcept {
  // First no weak reference can reach it any more, then its associations go,
  // then the C++ object itself.
  if (WeakControl* c = obj->weak_.load(std::memory_order_acquire)) {
    {
      // Waiting here keeps the object's memory alive until a weakLoad in progress has finished
      // with it.
      std::lock_guard lock(c->mutex);
      c->object = nullptr;
    }
    weakControlRelease(c);
  }
  objc_removeAssociatedObjects(const_cast<NSObject*>(obj));
  delete obj;
}

}  // namespace rt

NSObject::~NSObject() = default;

namespace {

bool isKindOfClassImp(id self, SEL, Class cls) { return isKindOfClass(self, cls); }
bool isMemberOfClassImp(id self, SEL, Class cls) { return isMemberOfClass(self, cls); }
bool respondsToSelectorImp(id self, SEL, SEL s) { return respondsToSelector(self, s); }
Class classImp(id self, SEL) { return object_getClass(self); }
Ref<NSObject> selfImp(id self, SEL) { return self; }
bool isEqualImp(id self, SEL, id other) { return self == other; }
unsigned long hashImp(id self, SEL) { return reinterpret_cast<uintptr_t>(self) >> 4; }

Class defineRoot() {
  Class cls = rt::registerClass("NSObject", nullptr, &rt::factoryFor<NSObject>);
  rt::ClassBuilder<NSObject> b(cls);
  b.function("isKindOfClass:", &isKindOfClassImp);
  b.function("isMemberOfClass:", &isMemberOfClassImp);
  b.function("respondsToSelector:", &respondsToSelectorImp);
  b.function("class", &classImp);
  b.function("self", &selfImp);
  b.function("isEqual:", &isEqualImp);
  b.function("hash", &hashImp);
  return cls;
}

}  // namespace

Class NSObject::runtimeClass() {
  static const Class cls = defineRoot();
  return cls;
}

[[maybe_unused]] static const Class rt_registered_NSObject = NSObject::runtimeClass();

namespace rt {
RT_DEFINE_CLASS(BlockBase) {}
}  // namespace rt
