/*
 * Turns errno values into Cocoa error codes and wraps them in NSError objects whose text joins the
 * caller's wording with the system's reason.
 */
#include "foundation/FileErrors.h"

#include <errno.h>

#include <cstring>

namespace fdn {

// The same errno can map differently by access: ENOENT gives 260 for a read but 4 for a write.
// ENOTDIR counts as a missing file only when reading; for a write it falls through to the unknown
// error, 512.
long fileErrorCode(FileAccess access, int posixError) {
  if (access == FileAccess::Read) {
    switch (posixError) {
      case ENOENT: case ENOTDIR: return NSFileReadNoSuchFileError;
      case EACCES: case EPERM: return NSFileReadNoPermissionError;
      default: return NSFileReadUnknownError;
    }
  }
  switch (posixError) {
    case ENOENT: return NSFileNoSuchFileError;
    case EEXIST: case ENOTEMPTY: return NSFileWriteFileExistsError;
    case EACCES: case EPERM: return NSFileWriteNoPermissionError;
    case ENOSPC: case EDQUOT: case EFBIG: return NSFileWriteOutOfSpaceError;
    case EROFS: return NSFileWriteVolumeReadOnlyError;
    default: return NSFileWriteUnknownError;
  }
}

Ref<NSError> fileError(FileAccess access, int posixError, const std::string& what) {
  return NSError::errorWithDomain(NSCocoaErrorDomain, fileErrorCode(access, posixError),
                                  what + ": " + std::strerror(posixError));
}

bool fail(Ref<NSError>* out, Ref<NSError> error) {
  if (out) *out = std::move(error);
  return false;
}

}  // namespace fdn
