// The per-class dispatch table: one slot per selector index, filled on first send.
//
// A table only grows by replacement (copy into a larger one, publish, retire the old
// one), and a slot is only ever cleared (when a method of that class or an ancestor
// is added or replaced) and refilled under the runtime lock. Readers take no lock:
// a send reads the table pointer, checks the bound and reads the slot.
//
// Lock order: the runtime lock is the only lock taken while a table changes; no
// other runtime lock is taken under it.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/Types.h"

namespace rt {

struct DispatchSlot {
  std::atomic<IMP> imp{nullptr};
  std::atomic<const char*> types{nullptr};  // read only by type-checked sends
};

struct DispatchTable {
  uint32_t size;
  DispatchSlot slots[1];  // really `size` slots
};

// What a slot holds for a selector the class does not answer, so that negative
// answers are cached too.
void noMethodMarker();
inline const IMP kNoMethod = &noMethodMarker;

// Resolves, caches and returns the implementation (kNoMethod when none).
IMP slowLookup(Class cls, SEL sel, const char** types) noexcept;

}  // namespace rt

struct objc_class_header {
  std::atomic<rt::DispatchTable*> dispatch;
};

namespace rt {

inline objc_class_header* header(Class cls) noexcept {
  return reinterpret_cast<objc_class_header*>(cls);
}

// The implementation that a send of `sel` to an instance of `cls` runs, or kNoMethod.
inline IMP lookup(Class cls, SEL sel, const char** types = nullptr) noexcept {
  const DispatchTable* t = header(cls)->dispatch.load(std::memory_order_acquire);
  uint32_t i = sel->index;
  if (i < t->size) [[likely]] {
    IMP imp = t->slots[i].imp.load(std::memory_order_acquire);
    if (imp) [[likely]] {
      if (types) *types = t->slots[i].types.load(std::memory_order_relaxed);
      return imp;
    }
  }
  return slowLookup(cls, sel, types);
}

}  // namespace rt
