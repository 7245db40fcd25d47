// Core types of the object runtime: classes, selectors, implementations, objects.
//
// The calling convention of every method implementation (IMP) is
//     R imp(id self, SEL cmd, Args... args)
// where object arguments and the receiver are borrowed pointers (the caller keeps
// them alive for the call) and object results are returned as a strong Ref<T>.
#pragma once

#include <cstdint>

struct objc_class;
struct objc_selector;
struct objc_method;
struct objc_ivar;
struct objc_property;
class NSObject;

using Class = objc_class*;
using SEL = const objc_selector*;
using IMP = void (*)();
using Method = objc_method*;
using Ivar = objc_ivar*;
using objc_property_t = objc_property*;
// A borrowed object pointer: the receiver and object arguments of every send.
// Ownership is spelled Ref<T> (strong) and Weak<T> (zeroing weak).
using id = NSObject*;

using BOOL = bool;
constexpr BOOL YES = true;
constexpr BOOL NO = false;

// A selector: an interned name with a dense index, the slot of this selector in
// every class's dispatch table.
struct objc_selector {
  const char* name;
  uint32_t index;
};

struct objc_property_attribute_t {
  const char* name;
  const char* value;
};
