/*
 * Keeps an object's associated values in a table hung off the object itself, created on the first
 * store. One of 64 mutexes, picked by address, guards the table pointer and its entries. Set and
 * remove take old values out under that lock but release them after it, because a release can run
 * a destructor that comes back here and needs the same mutex.
 */
#include "runtime/Associated.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/Class.h"
#include "runtime/Object.h"
#include "runtime/Send.h"

namespace rt {

struct AssocTable {
  struct Entry {
    const void* key;
    NSObject* value;  // strong unless `assigned`
    bool assigned;
  };
  std::vector<Entry> entries;
};

}  // namespace rt

// Only these may touch NSObject::assoc_ (friend of NSObject).
rt::AssocTable*& assocSlot(const NSObject* obj) { return obj->assoc_; }

namespace {

// Striped locks: one object's associations are guarded by the lock its address picks.
std::mutex& lockFor(const void* obj) {
  static std::array<std::mutex, 64> locks;
  // The shift drops low bits that alignment leaves mostly equal: 0x1000 gives 256 % 64 = 0, and
  // 0x1010 gives 257 % 64 = 1.
  return locks[(reinterpret_cast<uintptr_t>(obj) >> 4) % locks.size()];
}

void releaseEntry(const rt::AssocTable::Entry& e) {
  if (e.value && !e.assigned) e.value->release();
}

}  // namespace

void objc_setAssociatedObject(id object, const void* key, id value,
                              objc_AssociationPolicy policy) {
  if (!object || !key) return;
  bool assigned = policy == OBJC_ASSOCIATION_ASSIGN;
  // Holds a reference of its own, dropped on return unless detach() hands it to the table.
  Ref<NSObject> stored = value;
  // A value that does not answer "copy" is retained instead.
  if (value && (policy == OBJC_ASSOCIATION_COPY || policy == OBJC_ASSOCIATION_COPY_NONATOMIC) &&
      respondsToSelector(value, sel("copy")))
    stored = msg<id>(value, "copy");
  // Starts as an assigned null, so that releaseEntry() does nothing when no entry was replaced.
  rt::AssocTable::Entry old{nullptr, nullptr, true};
  {
    std::lock_guard lock(lockFor(object));
    rt::AssocTable*& table = assocSlot(object);
    if (!table) {
      if (!stored) return;
      table = new rt::AssocTable;
    }
    auto& entries = table->entries;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [key](const auto& e) { return e.key == key; });
    if (it != entries.end()) {
      old = *it;
      if (stored) {
        *it = {key, assigned ? stored.get() : stored.detach(), assigned};
      } else {
        entries.erase(it);
      }
    } else if (stored) {
      entries.push_back({key, assigned ? stored.get() : stored.detach(), assigned});
    }
  }
  releaseEntry(old);  // outside the lock: a release may destroy an object
}

Ref<NSObject> objc_getAssociatedObject(id object, const void* key) {
  if (!object || !key) return nullptr;
  std::lock_guard lock(lockFor(object));
  rt::AssocTable* table = assocSlot(object);
  if (!table) return nullptr;
  for (const auto& e : table->entries)
    if (e.key == key) return e.value;
  return nullptr;
}

void objc_removeAssociatedObjects(id object) {
  if (!object) return;
  rt::AssocTable* table;
  {
    std::lock_guard lock(lockFor(object));
    // Unhooked first, so that a call made from one of the releases below does not reach the
    // entries being walked.
    table = std::exchange(assocSlot(object), nullptr);
  }
  if (!table) return;
  for (const auto& e : table->entries) releaseEntry(e);
  delete table;
}
