/*
 * Carries out file operations on device paths: each method rejects a missing or empty path, maps
 * the rest to host paths with hostOf and makes the system or std::filesystem call. The methods
 * keep no state, so the shared manager holds nothing between calls. Failures travel as errno
 * values up to the public method, which turns them into an NSError whose text names the device
 * path and not the host one. Move and copy refuse an existing destination and share copyTree,
 * which relies on that refusal.
 */
#include "foundation/NSFileManager.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/NSArray.h"
#include "foundation/NSData.h"
#include "foundation/NSDate.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/NSURL.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Files.h"

RT_DEFINE_CLASS(NSFileManager) {
  b.method<&NSFileManager::fileExistsAtPath>("fileExistsAtPath:");
  b.method<&NSFileManager::fileExistsAtPathIsDirectory>("fileExistsAtPath:isDirectory:");
  b.method<&NSFileManager::createFileAtPath>("createFileAtPath:contents:attributes:");
  b.method<&NSFileManager::removeItemAtPath>("removeItemAtPath:error:");
  b.method<&NSFileManager::removeFileAtPath>("removeFileAtPath:error:");
  b.method<&NSFileManager::moveItemAtPath>("moveItemAtPath:toPath:error:");
  b.method<&NSFileManager::moveItemAtURL>("moveItemAtURL:toURL:error:");
  b.method<&NSFileManager::copyItemAtPath>("copyItemAtPath:toPath:error:");
  b.method<&NSFileManager::createDirectoryAtPath>(
      "createDirectoryAtPath:withIntermediateDirectories:attributes:error:");
  b.method<&NSFileManager::contentsOfDirectoryAtPath>("contentsOfDirectoryAtPath:error:");
  b.method<&NSFileManager::attributesOfItemAtPath>("attributesOfItemAtPath:error:");
  b.method<&NSFileManager::attributesOfFileSystemForPath>("attributesOfFileSystemForPath:error:");
}

using fdn::FileAccess;
using fdn::fail;
using fdn::fileError;

namespace {

// Dereferences path, so callers check for nil first.
std::string hostOf(NSString* path) { return fdn::toHost(path->str()); }

// lstat does not follow links, so a link whose target is gone still counts as present and can be
// moved or removed.
bool present(const std::string& host) {
  struct stat st {};
  return ::lstat(host.c_str(), &st) == 0;
}

Ref<NSError> invalidPath(const char* what) {
  return NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                  std::string("cannot ") + what + ": no path given");
}

// rename() that never replaces the destination.
int renameNoReplace(const std::string& from, const std::string& to) {
  // Check and move are one atomic step in the kernel: a destination created at the last moment
  // gives EEXIST instead of being overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two codes lead to the fallback. Others, such as EEXIST or EXDEV, go back to the
  // caller, which treats EXDEV specially.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the check and the move are two steps.
  if (present(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Returns 0 or an errno value. The destination must not exist beforehand, because a failed copy
// deletes everything at that path.
int copyTree(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Links are copied as links; following them could pull in content from outside the tree.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (!ec) return 0;
  std::error_code ignored;
  fs::remove_all(to, ignored);  // no half copy left behind
  // Never 0 on this branch, since callers read 0 as success.
  return ec.value() ? ec.value() : EIO;
}

// The link case can only match a mode that came from lstat; stat reports the target's type.
const char* fileTypeOf(mode_t mode) {
  if (S_ISREG(mode)) return NSFileTypeRegular;
  if (S_ISDIR(mode)) return NSFileTypeDirectory;
  if (S_ISLNK(mode)) return NSFileTypeSymbolicLink;
  return NSFileTypeUnknown;
}

}  // namespace

Ref<NSFileManager> NSFileManager::defaultManager() {
  // detach gives up the Ref's ownership, so no destructor releases the manager at exit. The static
  // is initialised once, even if several threads arrive together.
  static NSFileManager* manager = make<NSFileManager>().detach();  // lives as long as the process
  return manager;
}

bool NSFileManager::fileExistsAtPath(NSString* path) const {
  return fileExistsAtPathIsDirectory(path, nullptr);
}

bool NSFileManager::fileExistsAtPathIsDirectory(NSString* path, bool* isDirectory) const {
  // Set first, so that every early return leaves a defined value.
  if (isDirectory) *isDirectory = false;
  if (!path || path->str().empty()) return false;
  struct stat st {};
  // stat follows links: a link to a folder reports a folder, and a link with no target reports
  // that nothing exists. This differs from present.
  if (::stat(hostOf(path).c_str(), &st) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

bool NSFileManager::createFileAtPath(NSString* path, NSData* contents, NSDictionary*) const {
  if (!path || path->str().empty()) return false;
  // Nil contents create an empty file.
  std::string bytes = contents ? contents->contents() : std::string();
  return fdn::writeFileAtomically(hostOf(path), bytes).ok();
}

bool NSFileManager::removeItemAtPath(NSString* path, Ref<NSError>* error) const {
  if (!path || path->str().empty()) return fail(error, invalidPath("remove an item"));
  std::string host = hostOf(path);
  // remove_all treats a missing path as success with nothing removed, so absence has to be
  // detected separately.
  if (!present(host)) return fail(error, fileError(FileAccess::Write, ENOENT, "cannot remove " + path->str()));
  std::error_code ec;
  std::filesystem::remove_all(host, ec);
  if (ec) return fail(error, fileError(FileAccess::Write, ec.value(), "cannot remove " + path->str()));
  return true;
}

// Unlike removeItemAtPath, never descends into a folder: it makes a single unlink call and refuses
// everything but regular files and links. A link is removed itself, its target is not touched.
bool NSFileManager::removeFileAtPath(NSString* path, Ref<NSError>* error) const {
  if (!path || path->str().empty()) return fail(error, invalidPath("remove a file"));
  std::string host = hostOf(path);
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0)
    return fail(error, fileError(FileAccess::Write, errno, "cannot remove " + path->str()));
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    const char* what = S_ISDIR(st.st_mode) ? "a folder" : "neither a file nor a link";
    return fail(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteFileExistsError,
                                                "cannot remove " + path->str() + ": it is " + what +
                                                    ", which is left as it is"));
  }
  if (::unlink(host.c_str()) != 0)
    return fail(error, fileError(FileAccess::Write, errno, "cannot remove " + path->str()));
  return true;
}

bool NSFileManager::moveItemAtPath(NSString* from, NSString* to, Ref<NSError>* error) const {
  if (!from || !to || from->str().empty() || to->str().empty()) return fail(error, invalidPath("move an item"));
  std::string what = "cannot move " + from->str() + " to " + to->str();
  std::string source = hostOf(from), target = hostOf(to);
  if (!present(source)) return fail(error, fileError(FileAccess::Write, ENOENT, what));
  // Within one file system this is the whole move.
  int failure = renameNoReplace(source, target);
  if (failure == EXDEV) {  // another file system: copy, then remove the original
    // The target is checked again because rename failed with EXDEV and said nothing about it, and
    // copyTree must not run over an existing item.
    failure = present(target) ? EEXIST : copyTree(source, target);
    // The source goes only after a complete copy; a failed copy leaves it in place.
    if (failure == 0) {
      std::error_code ec;
      std::filesystem::remove_all(source, ec);
    }
  }
  if (failure != 0) return fail(error, fileError(FileAccess::Write, failure, what));
  return true;
}

bool NSFileManager::moveItemAtURL(NSURL* from, NSURL* to, Ref<NSError>* error) const {
  if (!from || !to || !from->isFileURL() || !to->isFileURL()) {
    // Nil addresses are allowed up to here, so the text is built without dereferencing them.
    std::string what = "cannot move " + (from ? from->text() : std::string("(null)")) + " to " +
                       (to ? to->text() : std::string("(null)"));
    return fail(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                                what + ": both addresses must be file URLs"));
  }
  return moveItemAtPath(from->path(), to->path(), error);
}

bool NSFileManager::copyItemAtPath(NSString* from, NSString* to, Ref<NSError>* error) const {
  if (!from || !to || from->str().empty() || to->str().empty()) return fail(error, invalidPath("copy an item"));
  std::string what = "cannot copy " + from->str() + " to " + to->str();
  std::string source = hostOf(from), target = hostOf(to);
  if (!present(source)) return fail(error, fileError(FileAccess::Write, ENOENT, what));
  // Needed before copyTree: given an existing folder, fs::copy would merge into it, and the
  // clean-up after a failure would delete what was there before.
  if (present(target)) return fail(error, fileError(FileAccess::Write, EEXIST, what));
  if (int failure = copyTree(source, target)) return fail(error, fileError(FileAccess::Write, failure, what));
  return true;
}

bool NSFileManager::createDirectoryAtPath(NSString* path, bool withIntermediateDirectories, NSDictionary*,
                                          Ref<NSError>* error) const {
  if (!path || path->str().empty()) return fail(error, invalidPath("create a folder"));
  std::string host = hostOf(path);
  std::string what = "cannot create the folder " + path->str();
  if (withIntermediateDirectories) {
    struct stat st {};
    // An existing folder, or a link to one, passes and the call succeeds; something else at the
    // path gives a plain EEXIST error.
    if (::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return fail(error, fileError(FileAccess::Write, EEXIST, what));
    if (auto made = fdn::makeDirectories(host); !made)
      return fail(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                                  what + ": " + made.error().message));
    return true;
  }
  // Without intermediate folders the call is strict: an existing item gives EEXIST and a missing
  // parent ENOENT. The process umask may take bits away from 0755.
  if (::mkdir(host.c_str(), 0755) != 0) return fail(error, fileError(FileAccess::Write, errno, what));
  return true;
}

Ref<NSArray> NSFileManager::contentsOfDirectoryAtPath(NSString* path, Ref<NSError>* error) const {
  if (!path || path->str().empty()) {
    fail(error, invalidPath("list a folder"));
    return nullptr;
  }
  std::error_code ec;
  std::vector<std::string> names;
  // The ec overloads keep errors from throwing. A failed open or step sets ec and ends the loop,
  // so ec must be tested afterwards to tell an error from the end of the folder. The iterator
  // leaves out the . and .. entries.
  for (std::filesystem::directory_iterator it(hostOf(path), ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename());
  if (ec) {
    fail(error, fileError(FileAccess::Read, ec.value(), "cannot list the folder " + path->str()));
    return nullptr;
  }
  // The file system gives names in no fixed order. Sorting by bytes makes the result repeatable,
  // with capitals first: Zoo comes before apple.
  std::sort(names.begin(), names.end());
  auto list = NSMutableArray::array();
  for (const std::string& name : names) list->addObject(ns(name));
  return list;
}

Ref<NSDictionary> NSFileManager::attributesOfItemAtPath(NSString* path, Ref<NSError>* error) const {
  if (!path || path->str().empty()) {
    fail(error, invalidPath("read attributes"));
    return nullptr;
  }
  struct stat st {};
  // Describes a link itself, not its target, so its type and size are the link's own.
  if (::lstat(hostOf(path).c_str(), &st) != 0) {
    fail(error, fileError(FileAccess::Read, errno, "cannot read the attributes of " + path->str()));
    return nullptr;
  }
  // Joins seconds and nanoseconds: 10 s and 500000000 ns give 10.5.
  double modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  std::vector<NSDictionary::Entry> entries;
  entries.emplace_back(ns(NSFileSize), NSNumber::numberWithLongLong(static_cast<long long>(st.st_size)));
  entries.emplace_back(ns(NSFileType), ns(fileTypeOf(st.st_mode)));
  entries.emplace_back(ns(NSFileModificationDate), NSDate::dateWithTimeIntervalSince1970(modified));
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
  // octal 100644 becomes 0644, stored as decimal 420.
  entries.emplace_back(ns(NSFilePosixPermissions), NSNumber::numberWithInt(static_cast<int>(st.st_mode & 07777)));
  return make<NSDictionary>(std::move(entries));
}

Ref<NSDictionary> NSFileManager::attributesOfFileSystemForPath(NSString* path, Ref<NSError>* error) const {
  if (!path || path->str().empty()) {
    fail(error, invalidPath("read the file system attributes"));
    return nullptr;
  }
  struct statvfs vfs {};
  if (::statvfs(hostOf(path).c_str(), &vfs) != 0) {
    fail(error, fileError(FileAccess::Read, errno, "cannot read the file system of " + path->str()));
    return nullptr;
  }
  // f_bavail, not f_bfree: blocks kept for the superuser are not the app's to use.
  auto bytes = [&](fsblkcnt_t blocks) {
    // Block counts are in units of f_frsize, not f_bsize: 1000 blocks of 4096 give 4096000 bytes.
    // Both sides are widened before multiplying, so a 32-bit type cannot overflow on a large disk.
    return NSNumber::numberWithLongLong(static_cast<long long>(blocks) * static_cast<long long>(vfs.f_frsize));
  };
  std::vector<NSDictionary::Entry> entries;
  entries.emplace_back(ns(NSFileSystemSize), bytes(vfs.f_blocks));
  entries.emplace_back(ns(NSFileSystemFreeSize), bytes(vfs.f_bavail));
  return make<NSDictionary>(std::move(entries));
}
