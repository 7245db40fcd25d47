/*
 * Installs a default description and debugDescription on the root class during static
 * initialisation, then builds text and equality for arbitrary objects on message sends, with nil
 * handled before any send.
 */
#include "foundation/Description.h"

#include <cstdio>

#include "foundation/NSString.h"
#include "runtime/ClassDef.h"

namespace {

Ref<NSObject> defaultDescription(id self, SEL) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "<%s: %p>", object_getClassName(self), static_cast<void*>(self));
  return ns(buf);
}

// Every object answers description; classes give their own where it says more.
[[maybe_unused]] const bool kInstalled = [] {
  Class root = NSObject::runtimeClass();
  class_addMethod(root, sel("description"), reinterpret_cast<IMP>(&defaultDescription), "@@:");
  class_addMethod(root, sel("debugDescription"), reinterpret_cast<IMP>(&defaultDescription), "@@:");
  return true;
}();

}  // namespace

std::string describe(id obj) {
  if (!obj) return "(null)";
  Ref<NSObject> d = msg<id>(obj, "description");
  if (auto* s = kindCast<NSString>(d.get())) return s->str();
  // Reached when the object's description did not yield an NSString; the default is called
  // directly, because sending again would run the same override.
  Ref<NSObject> fallback = defaultDescription(obj, nullptr);
  return textOf(fallback.get());
}

bool objectsEqual(id a, id b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return msg<bool>(a, "isEqual:", b);
}
