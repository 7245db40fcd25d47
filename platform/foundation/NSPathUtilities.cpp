/*
 * Builds the app's standard folder paths from a folder kind and a mask of domains. Two tables map
 * the kind to a relative folder, one for the user domain and one shared by the local and system
 * domains; the search function prefixes each match with its domain's root. The paths are only
 * composed here, with no check that the folders exist.
 */
#include "foundation/NSPathUtilities.h"

#include <optional>
#include <string>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "foundation/core/DevicePath.h"

namespace {

// The folder below a domain's root, or nullopt when the domain has none of that kind.
std::optional<std::string> userFolder(NSSearchPathDirectory directory) {
  switch (directory) {
    case NSApplicationDirectory: return "Applications";
    case NSLibraryDirectory: return "Library";
    case NSDocumentationDirectory: return "Library/Documentation";
    case NSDocumentDirectory: return "Documents";
    case NSAutosavedInformationDirectory: return "Library/Autosave Information";
    case NSDesktopDirectory: return "Desktop";
    case NSCachesDirectory: return "Library/Caches";
    case NSApplicationSupportDirectory: return "Library/Application Support";
    case NSDownloadsDirectory: return "Downloads";
    default: return std::nullopt;
  }
}

// Kinds that belong to a user, such as Documents, Desktop and Downloads, are absent here, so
// asking for them in the local or system domain adds nothing.
std::optional<std::string> sharedFolder(NSSearchPathDirectory directory) {
  switch (directory) {
    case NSApplicationDirectory: return "Applications";
    case NSLibraryDirectory: return "Library";
    case NSDocumentationDirectory: return "Library/Documentation";
    case NSCachesDirectory: return "Library/Caches";
    case NSApplicationSupportDirectory: return "Library/Application Support";
    default: return std::nullopt;
  }
}

}  // namespace

Ref<NSArray> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                 NSSearchPathDomainMask domains, BOOL expandTilde) {
  // Domains are tested in a fixed order, whatever the mask. NSCachesDirectory with user and local
  // (1 + 2 = 3) and expandTilde off gives "~/Library/Caches", then "/Library/Caches"; expandTilde
  // affects the user entry only.
  auto paths = NSMutableArray::array();
  if (domains & NSUserDomainMask) {
    if (auto folder = userFolder(directory))
      paths->addObject(ns((expandTilde ? fdn::device::appContainerDir() : std::string("~")) + "/" + *folder));
  }
  if (domains & NSLocalDomainMask) {
    if (auto folder = sharedFolder(directory)) paths->addObject(ns("/" + *folder));
  }
  if (domains & NSSystemDomainMask) {
    if (auto folder = sharedFolder(directory)) paths->addObject(ns("/System/" + *folder));
  }
  return paths;
}

Ref<NSString> NSHomeDirectory() { return ns(fdn::device::appContainerDir()); }

Ref<NSString> NSTemporaryDirectory() { return ns(fdn::device::tmpDir() + "/"); }
