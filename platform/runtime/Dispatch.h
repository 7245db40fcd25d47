// The per-class dispatch table: one slot per selector index, inside the class
// record itself, so a send reads the receiver's class, then the slot: two loads
// ahead of the call, as a C++ virtual call has.
//
// Every class reserves room for kDispatchSlots selectors (address space only: the
// pages of slots it never uses are never touched). A selector with a larger index
// is looked up on the slow path every time, which is correct, only slower.
// A slot is only ever cleared (when a method of that class or an ancestor is added
// or replaced) and refilled under the runtime lock; readers take no lock.
//
// Lock order: the runtime lock is the only lock taken while a slot changes.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/Types.h"

namespace rt {

inline constexpr uint32_t kDispatchSlots = 32768;

// What a slot holds for a selector the class does not answer, so that negative
// answers are cached too. Never called: a constant, so testing for it costs no load.
inline const IMP kNoMethod = reinterpret_cast<IMP>(uintptr_t{1});

// Resolves, caches and returns the implementation (kNoMethod when none).
IMP slowLookup(Class cls, SEL sel, const char** types) noexcept;

}  // namespace rt

// The start of every class record. Plain arrays reached through atomic_ref, so
// that making a class writes none of them (fresh pages read as null).
struct objc_class_header {
  IMP imps[rt::kDispatchSlots];
  const char* types[rt::kDispatchSlots];  // read only by type-checked sends
};

namespace rt {

inline objc_class_header* header(Class cls) noexcept {
  return reinterpret_cast<objc_class_header*>(cls);
}

// The implementation that a send of `sel` to an instance of `cls` runs, or kNoMethod.
[[gnu::always_inline]] inline IMP lookup(Class cls, SEL sel, const char** types = nullptr) noexcept {
  uint32_t i = sel->index;
  if (i < kDispatchSlots) [[likely]] {
    objc_class_header* h = header(cls);
    IMP imp = std::atomic_ref<IMP>(h->imps[i]).load(std::memory_order_acquire);
    if (imp) [[likely]] {
      if (types) *types = std::atomic_ref<const char*>(h->types[i]).load(std::memory_order_relaxed);
      return imp;
    }
  }
  return slowLookup(cls, sel, types);
}

}  // namespace rt
