// Failures of file operations as NSError values (NSCocoaErrorDomain, the
// platform's codes), and the type encodings of the out-parameters that carry
// them.
//
// A selector with an error out-parameter takes `Ref<NSError>*` (nullable) in
// C++; it is encoded "^@" like the platform's `NSError **`. A `bool*`
// out-parameter is encoded "^B". A send is type-checked, so a caller that
// wants no error object passes a typed null, fdn::kIgnoreError, not nullptr:
//
//   msg<bool>(fm, "removeItemAtPath:error:", path, fdn::kIgnoreError);
//
//   Ref<NSError> error;
//   if (!NSFileManager::defaultManager()->removeItemAtPath(path, &error))
//     NSLog("%@", error.get());
//
// Thread-safety: pure functions.
#pragma once

#include <string>

#include "foundation/NSError.h"
#include "runtime/Encoding.h"

namespace rt {
template <class T>
struct Encode<Ref<T>*, void> {
  static constexpr const char* value = "^@";
};
template <>
struct Encode<bool*, void> {
  static constexpr const char* value = "^B";
};
}  // namespace rt

inline constexpr long NSFileNoSuchFileError = 4;
inline constexpr long NSFileReadUnknownError = 256;
inline constexpr long NSFileReadNoPermissionError = 257;
inline constexpr long NSFileReadNoSuchFileError = 260;
inline constexpr long NSFileWriteUnknownError = 512;
inline constexpr long NSFileWriteNoPermissionError = 513;
inline constexpr long NSFileWriteFileExistsError = 516;
inline constexpr long NSFileWriteOutOfSpaceError = 640;
inline constexpr long NSFileWriteVolumeReadOnlyError = 642;

namespace fdn {

/// The null error out-parameter, typed for a send.
inline constexpr Ref<NSError>* kIgnoreError = nullptr;

enum class FileAccess { Read, Write };

/// The platform's code for a failed system call (errno) of a reading or a writing operation.
long fileErrorCode(FileAccess access, int posixError);

/// An error "<what>: <reason>" with the code for posixError, e.g.
/// fileError(FileAccess::Write, ENOSPC, "cannot write 4096 bytes to /var/x.mp4").
Ref<NSError> fileError(FileAccess access, int posixError, const std::string& what);

/// Stores error in *out when out is not null; returns false, for `return fail(out, e);`.
bool fail(Ref<NSError>* out, Ref<NSError> error);

}  // namespace fdn
