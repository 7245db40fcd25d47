/*
 * Passes log lines on to Foundation's logger and formats object pointers for them.
 */
#include "uikit/detail/PlatformLog.h"

#include <cstdio>

#include "foundation/NSLog.h"
#include "runtime/Class.h"
#include "runtime/Object.h"

namespace uikit::detail {

void logLine(const std::string& text) { fdn::logText(text); }

std::string objectName(const void* object) {
  if (!object) return "(null)";
  // A pointer that is not null must point to a live NSObject, because the class name is read from
  // it.
  auto* obj = static_cast<NSObject*>(const_cast<void*>(object));
  char buf[160];
  std::snprintf(buf, sizeof buf, "<%s: %p>", object_getClassName(obj), object);
  return buf;
}

}  // namespace uikit::detail
