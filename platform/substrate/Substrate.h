// The hooking substrate: replace a method of a class and keep the previous one.
//
// MSHookMessageEx(cls, sel, replacement, &slot):
//  - cls defines sel itself: its implementation becomes `replacement`; the slot
//    receives the one it had.
//  - cls only inherits sel: `replacement` is added to cls itself, so the hook applies
//    to cls and its subclasses and the superclass is untouched; the slot receives
//    the inherited implementation as it stands when the hook is installed.
//  - a later hook of the same selector wraps the earlier one: its slot receives the
//    earlier hook (so calls run latest hook first, host implementation last).
//  - a nil class, a nil selector, or a selector the class does not answer installs
//    nothing and leaves the slot untouched.
// The slot is written before the replacement becomes reachable, so a hook that runs
// on another thread at once already finds it.
//
// The typed forms make the hook and its slot share one C++ signature and check it
// against the method's type encoding; on a mismatch nothing is installed and the
// reason is logged (the host keeps running).
//
// MSHookIvar<T>(object, "name"): the location of that instance variable inside the
// object, found through its class; null when the class has none or its type is not
// T's. For an object ivar (encoding "@") T is id: the location holds the pointer.
#pragma once

#include <cstdio>

#include "runtime/Class.h"
#include "runtime/ClassDef.h"
#include "runtime/Encoding.h"

// Untyped form. Returns whether a hook was installed.
bool MSHookMessageEx(Class cls, SEL sel, IMP replacement, IMP* result);

namespace substrate {
// The encoding of the method that instances of cls run for sel, or null.
const char* methodTypes(Class cls, SEL sel);
}  // namespace substrate

template <class R, class... A>
bool MSHookMessageEx(Class cls, SEL sel, R (*replacement)(id, SEL, A...),
                     R (**result)(id, SEL, A...)) {
  static_assert(rt::kPlainImp<R, A...>,
                "hooks take object arguments as raw pointers and return objects as a Ref");
  const char* declared = substrate::methodTypes(cls, sel);
  const char* hook = rt::methodTypes<R, A...>();
  if (declared && !rt::typesCompatible(declared, hook)) {
    std::fprintf(stderr, "substrate: not hooking -[%s %s]: it is \"%s\", the hook is \"%s\"\n",
                 class_getName(cls), sel_getName(sel), declared, hook);
    return false;
  }
  return MSHookMessageEx(cls, sel, reinterpret_cast<IMP>(replacement),
                         reinterpret_cast<IMP*>(result));
}

template <class T>
T* MSHookIvar(id object, const char* name) {
  if (!object) return nullptr;
  Ivar v = class_getInstanceVariable(object_getClass(object), name);
  if (!v || !rt::typesCompatible(ivar_getTypeEncoding(v), rt::encodingOf<T>)) return nullptr;
  return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + ivar_getOffset(v));
}
