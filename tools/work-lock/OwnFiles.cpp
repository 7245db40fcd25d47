/*
 * Tells by type and effective owner whether a path is ours, and removes a folder only after that
 * check. The path variants use lstat, so a link fails both type tests.
 */
#include "OwnFiles.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>

namespace work_lock {

bool isOurFile(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }
bool isOurFolder(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); }

bool isOurFileAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && isOurFile(st);
}

bool isOurFolderAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && isOurFolder(st);
}

bool isTemporaryName(const std::string& name, const std::string& prefix) {
  // With the prefix "run-", "run-a1B2c3" passes: 10 characters are 4 + 6.
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool removeOurFolder(const std::string& path, const std::string& last) {
  if (!isOurFolderAt(path)) return false;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
    if (entry.path().filename() == last) continue;
    std::filesystem::remove_all(entry.path(), ignored);  // removes links, never follows them
  }
  // Takes the entry skipped above, then the folder itself. Errors are ignored, so true means the
  // folder was ours, not that it is gone.
  std::filesystem::remove_all(path, ignored);
  return true;
}

}  // namespace work_lock
