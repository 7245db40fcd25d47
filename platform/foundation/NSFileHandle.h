// NSFileHandle: an open file on the device, read or written at an offset that
// the handle keeps.
//
//   auto out = NSFileHandle::fileHandleForWritingAtPath(path);   // nil: cannot open
//   out->truncateFileAtOffset(total);          // the file's length; new bytes read as zero
//   out->seekToFileOffset(offset);
//   if (Ref<NSError> e = out->tryWriteData(piece)) handleFullDisk(e);
//   out->closeFile();
//
// Two kinds of calls:
//   - the platform's classic ones (writeData:, seekToFileOffset:, ...) have no
//     way to fail on the platform; here a failure is reported on stderr, the
//     call does as much as it can (a short write advances the offset by what
//     was written), and lastError() holds the error until the next call;
//   - the error forms (writeData:error:, seekToOffset:error:, truncateAtOffset:error:,
//     synchronizeAndReturnError:, closeAndReturnError:) return NO with an
//     NSError, and the C++ try* members return the error (nil on success).
// A full disk, a quota or the file-size limit is NSFileWriteOutOfSpaceError.
// Calls on a closed handle fail (closing again is fine); the handle closes
// its file when it goes away.
//
// Thread-safety: each call is atomic (the handle has its own lock), but a seek
// followed by a write is two calls: threads that share one handle hold their
// own lock around such a pair.
#pragma once

#include <mutex>
#include <string>

#include "foundation/FileErrors.h"
#include "runtime/ClassDef.h"

class NSData;
class NSString;

class NSFileHandle : public NSObject {
  RT_DECLARE_CLASS(NSFileHandle, NSObject)
 public:
  /// Takes ownership of an open descriptor.
  NSFileHandle(int fd, std::string devicePath);
  ~NSFileHandle() override;

  /// An existing regular file, opened for writing (not truncated), reading, or both; nil otherwise.
  static Ref<NSFileHandle> fileHandleForWritingAtPath(NSString* path);
  static Ref<NSFileHandle> fileHandleForReadingAtPath(NSString* path);
  static Ref<NSFileHandle> fileHandleForUpdatingAtPath(NSString* path);

  void writeData(NSData* data);
  void seekToFileOffset(unsigned long long offset);
  unsigned long long seekToEndOfFile();
  void truncateFileAtOffset(unsigned long long offset);  // and moves the offset there
  void synchronizeFile();
  void closeFile();
  Ref<NSData> readDataToEndOfFile();  // empty data on failure
  Ref<NSData> readDataOfLength(unsigned long length);
  unsigned long long offsetInFile() const;

  bool writeDataError(NSData* data, Ref<NSError>* error);
  bool seekToOffsetError(unsigned long long offset, Ref<NSError>* error);
  bool truncateAtOffsetError(unsigned long long offset, Ref<NSError>* error);
  bool synchronizeAndReturnError(Ref<NSError>* error);
  bool closeAndReturnError(Ref<NSError>* error);

  Ref<NSError> tryWriteData(NSData* data);
  Ref<NSError> tryWrite(const void* bytes, std::size_t count);
  /// Writes count bytes at offset in one positioned write, leaving the
  /// handle's own offset where it was: threads that write distinct ranges of
  /// one file need no lock of their own around it.
  Ref<NSError> tryWriteAt(unsigned long long offset, const void* bytes, std::size_t count);
  /// Copies the first count bytes of source's file to offset of this one, in
  /// the kernel where the file system can (no buffer passes through the
  /// caller); neither handle's own offset moves. Fails when source holds fewer.
  Ref<NSError> tryWriteFileAt(unsigned long long offset, NSFileHandle* source, std::size_t count);
  Ref<NSError> trySeek(unsigned long long offset);
  Ref<NSError> tryTruncate(unsigned long long offset);
  Ref<NSError> trySynchronize();
  /// Flushes the file's data (and only the metadata that reading it back
  /// needs, such as its length) to disk: fdatasync. The handle's other calls
  /// do not wait for it.
  Ref<NSError> trySynchronizeData();
  /// A new descriptor of the same open file (close-on-exec), for the
  /// caller to own and close; -1 once the handle is closed. Writes through
  /// it go to this very file, whatever has since been put at its path.
  int duplicateDescriptor() const;
  Ref<NSError> tryClose();

  /// The failure of the last classic call, or nil.
  Ref<NSError> lastError() const;
  const std::string& path() const { return path_; }

 private:
  Ref<NSError> closedError(const char* what) const;
  Ref<NSError> readLocked(std::size_t limit, std::string& out);
  void keep(Ref<NSError> error);

  mutable std::mutex lock_;
  int fd_;
  std::string path_;  ///< Device path, for messages.
  unsigned long long offset_ = 0;
  Ref<NSError> lastError_;
};
