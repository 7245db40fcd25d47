/*
 * Swaps a method's implementation, in the class's own entry or through an added override. The
 * runtime lock spans lookup and store, so two hooks of one selector cannot both save the same
 * previous implementation.
 */
#include "substrate/Substrate.h"

#include <mutex>

#include "runtime/ClassTable.h"

bool MSHookMessageEx(Class cls, SEL sel, IMP replacement, IMP* result) {
  if (!cls || !sel || !replacement) return false;
  std::lock_guard lock(rt::runtimeLock());
  if (objc_method* own = rt::ownMethod(cls, sel)) {
    if (result) *result = own->imp.load(std::memory_order_relaxed);
    own->imp.store(replacement, std::memory_order_release);
  } else {
    objc_method* inherited = cls->superclass ? rt::findMethod(cls->superclass, sel) : nullptr;
    if (!inherited) return false;
    if (result) *result = inherited->imp.load(std::memory_order_relaxed);
    // The override takes the inherited type encoding, so methodTypes() still describes it.
    rt::addOwnMethod(cls, sel, replacement, inherited->types.c_str());
  }
  rt::invalidateSlots(cls, sel);
  return true;
}

const char* substrate::methodTypes(Class cls, SEL sel) {
  return method_getTypeEncoding(class_getInstanceMethod(cls, sel));
}
