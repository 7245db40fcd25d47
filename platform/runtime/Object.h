// NSObject, the root of every runtime object, with its reference count.
//
// Objects live on the heap and are reference counted. They are made with
// make<T>(args...) (ClassDef.h), which sets the object's runtime class; the last
// release() destroys the object: weak references to it read nil from then on,
// its associated objects are released, then its C++ destructor runs.
//
// Thread safety: retain/release are atomic; everything else is the subclass's
// business.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/Types.h"

namespace rt {
struct WeakControl;
struct AssocTable;
void destroyObject(const NSObject* obj) noexcept;
void setIsa(NSObject* obj, Class cls) noexcept;
bool tryRetain(const NSObject* obj) noexcept;
WeakControl* weakControlFor(const NSObject* obj);
}  // namespace rt

class NSObject {
 public:
  NSObject() = default;
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  virtual ~NSObject();

  // The runtime class of the object (object_getClass).
  Class isa() const noexcept { return isa_; }

  void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) rt::destroyObject(this);
  }
  int32_t retainCount() const noexcept { return refs_.load(std::memory_order_relaxed); }

  // Every runtime class has these two: registration in ClassDef.h relies on them.
  static Class runtimeClass();
  static constexpr const char* kClassName = "NSObject";

 private:
  friend void rt::destroyObject(const NSObject*) noexcept;
  friend void rt::setIsa(NSObject*, Class) noexcept;
  friend bool rt::tryRetain(const NSObject*) noexcept;
  friend rt::WeakControl* rt::weakControlFor(const NSObject*);
  friend rt::AssocTable*& assocSlot(const NSObject*);

  Class isa_ = nullptr;                                  // set once by make<T>
  mutable std::atomic<int32_t> refs_{1};                 // strong references
  mutable std::atomic<rt::WeakControl*> weak_{nullptr};  // made on first weak reference
  mutable rt::AssocTable* assoc_ = nullptr;              // guarded by the associations' lock
};
