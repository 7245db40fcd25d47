#include "foundation/Dispatch.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSString.h"
#include "TweakState.h"

namespace {

bool exists(NSString* path) {
  return path && NSFileManager::defaultManager()->fileExistsAtPath(path);
}

// The bundle search: the host's own resource first (and only, when it is there,
// even if no bundle can be made of it), then the two tweak folders.
Ref<NSBundle> searchBundle() {
  auto inMainBundle = NSBundle::mainBundle()->pathForResource(ns("Vantor"), ns("bundle"));
  if (exists(inMainBundle)) return NSBundle::bundleWithPath(inMainBundle);
  if (auto b = NSBundle::bundleWithPath(ns("/var/LIY/Application Support/Vantor.bundle"))) return b;
  return NSBundle::bundleWithPath(ns("/var/jb/Library/Application Support/Vantor.bundle"));
}

}  // namespace

NSBundle* Vantor() {
  static dispatch_once_t once;
  static Ref<NSBundle>* bundle = new Ref<NSBundle>();  // lives for the process
  dispatch_once(&once, [] { *bundle = searchBundle(); });
  return bundle->get();
}

Ref<NSString> localizedText(const char* key) {
  return msg<NSString*>(tweakBundle, "localizedStringForKey:value:table:", ns(key),
                        static_cast<NSString*>(nullptr), static_cast<NSString*>(nullptr));
}
