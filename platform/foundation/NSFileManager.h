// NSFileManager: files and folders on the device, named by device paths.
//
//   auto fm = NSFileManager::defaultManager();
//   Ref<NSError> error;
//   if (!fm->moveItemAtURL(from, to, &error)) NSLog("%@", error.get());
//   fm->removeItemAtPath(path, nullptr);   // the error may be ignored
//
// Every operation that can fail returns NO (or nil) and, when the caller
// passes a place for it, an NSError of NSCocoaErrorDomain (FileErrors.h) whose
// description names the path and the reason. Moves and copies never replace
// what is at the destination (NSFileWriteFileExistsError); a copy that fails
// part-way removes what it made. removeItemAtPath removes folders with their
// contents; removeFileAtPath, for paths that come from outside, removes a file
// or a symbolic link only and leaves anything else in place. createFileAtPath replaces an existing file whole (atomically).
//
// Thread-safety: every method may be called from any thread; what several
// threads do to one path is ordered only by the file system.
#pragma once

#include "foundation/FileErrors.h"
#include "runtime/ClassDef.h"

class NSArray;
class NSData;
class NSDictionary;
class NSString;
class NSURL;

// Keys of attributesOfItemAtPath:error:.
inline constexpr const char* NSFileSize = "NSFileSize";                          // NSNumber, bytes
inline constexpr const char* NSFileType = "NSFileType";                          // NSString
inline constexpr const char* NSFileModificationDate = "NSFileModificationDate";  // NSDate
inline constexpr const char* NSFilePosixPermissions = "NSFilePosixPermissions";  // NSNumber
// Values of NSFileType.
inline constexpr const char* NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* NSFileTypeUnknown = "NSFileTypeUnknown";
// Keys of attributesOfFileSystemForPath:error:.
inline constexpr const char* NSFileSystemSize = "NSFileSystemSize";          // NSNumber, bytes
inline constexpr const char* NSFileSystemFreeSize = "NSFileSystemFreeSize";  // NSNumber, bytes the app may use

class NSFileManager : public NSObject {
  RT_DECLARE_CLASS(NSFileManager, NSObject)
 public:
  NSFileManager() = default;
  static Ref<NSFileManager> defaultManager();

  /// Whether something is at path (a symbolic link counts by what it points to).
  bool fileExistsAtPath(NSString* path) const;
  bool fileExistsAtPathIsDirectory(NSString* path, bool* isDirectory) const;
  /// Creates or replaces a file with contents (nil: empty); the folder must exist.
  bool createFileAtPath(NSString* path, NSData* contents, NSDictionary* attributes) const;
  bool removeItemAtPath(NSString* path, Ref<NSError>* error) const;
  /// Removes the regular file or symbolic link (not what it points to) at path.
  /// A folder, a device or any other kind of item is left as it is and fails
  /// with NSFileWriteFileExistsError naming what is there.
  bool removeFileAtPath(NSString* path, Ref<NSError>* error) const;
  bool moveItemAtPath(NSString* from, NSString* to, Ref<NSError>* error) const;
  /// File URLs only; any other URL fails with NSFileWriteUnknownError.
  bool moveItemAtURL(NSURL* from, NSURL* to, Ref<NSError>* error) const;
  bool copyItemAtPath(NSString* from, NSString* to, Ref<NSError>* error) const;
  bool createDirectoryAtPath(NSString* path, bool withIntermediateDirectories, NSDictionary* attributes,
                             Ref<NSError>* error) const;
  /// The names in a folder (sorted), or nil.
  Ref<NSArray> contentsOfDirectoryAtPath(NSString* path, Ref<NSError>* error) const;
  /// NSFileSize, NSFileType, NSFileModificationDate, NSFilePosixPermissions of
  /// the item itself (a symbolic link is not followed), or nil.
  Ref<NSDictionary> attributesOfItemAtPath(NSString* path, Ref<NSError>* error) const;
  /// NSFileSystemSize and NSFileSystemFreeSize of the volume that holds path
  /// (which must exist), or nil.
  Ref<NSDictionary> attributesOfFileSystemForPath(NSString* path, Ref<NSError>* error) const;
};
