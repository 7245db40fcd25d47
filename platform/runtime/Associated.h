// Associated objects: values stored on an instance under a key (any fixed address).
// Storing nil removes the value; the values are released with their owner.
// Thread-safe: reads return a strong reference taken under the lock.
#pragma once

#include <cstdint>

#include "runtime/Ref.h"
#include "runtime/Types.h"

enum objc_AssociationPolicy : uintptr_t {
  OBJC_ASSOCIATION_ASSIGN = 0,
  OBJC_ASSOCIATION_RETAIN_NONATOMIC = 1,
  OBJC_ASSOCIATION_COPY_NONATOMIC = 3,
  OBJC_ASSOCIATION_RETAIN = 01401,
  OBJC_ASSOCIATION_COPY = 01403,
};

void objc_setAssociatedObject(id object, const void* key, id value, objc_AssociationPolicy policy);
Ref<NSObject> objc_getAssociatedObject(id object, const void* key);
void objc_removeAssociatedObjects(id object);
