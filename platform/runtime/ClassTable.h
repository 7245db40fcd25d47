// The runtime's own records of classes, methods, ivars and properties (internal).
//
// Everything here is guarded by the runtime lock (runtimeLock()), except the
// dispatch table pointer and slots (Dispatch.h) and a method's implementation,
// which senders read without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/Class.h"
#include "runtime/Dispatch.h"

struct objc_method {
  SEL sel;
  std::atomic<IMP> imp;
  std::string types;
};

struct objc_ivar {
  std::string name;
  ptrdiff_t offset;
  std::string types;
};

struct objc_property {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in declaration order
  std::string attributeString;                                   // T@"NSURL",&,N
};

// What a class owns on the heap. It lives in the heap, owned by the class
// registry, so the leak checker reaches it from there: the class record itself
// sits in a private mapping that the checker does not scan.
struct objc_class_data {
  std::string name;
  std::unordered_map<uint32_t, std::unique_ptr<objc_method>> methods;  // by selector index
  std::vector<objc_method*> methodOrder;                              // in order of addition
  std::vector<std::unique_ptr<objc_ivar>> ivars;
  std::vector<std::unique_ptr<objc_property>> properties;
  std::vector<Class> subclasses;
};

struct objc_class : objc_class_header {
  explicit objc_class(objc_class_data& data)
      : name(data.name),
        methods(data.methods),
        methodOrder(data.methodOrder),
        ivars(data.ivars),
        properties(data.properties),
        subclasses(data.subclasses) {}

  std::string& name;
  Class superclass = nullptr;
  rt::Factory factory = nullptr;  // makes an instance (the C++ class's own, or an ancestor's)
  bool registered = false;
  std::unordered_map<uint32_t, std::unique_ptr<objc_method>>& methods;
  std::vector<objc_method*>& methodOrder;
  std::vector<std::unique_ptr<objc_ivar>>& ivars;
  std::vector<std::unique_ptr<objc_property>>& properties;
  std::vector<Class>& subclasses;
};

namespace rt {
std::mutex& runtimeLock();
// Clears the cached slot of `sel` in cls and every class below it (lock held).
void invalidateSlots(Class cls, SEL sel);
// The method a class itself defines, or null (lock held).
objc_method* ownMethod(Class cls, SEL sel);
// The method that instances of cls run for sel, searching ancestors (lock held).
objc_method* findMethod(Class cls, SEL sel);
// Adds a method record to the class itself (lock held).
objc_method* addOwnMethod(Class cls, SEL sel, IMP imp, const char* types);
}  // namespace rt
