/*
 * Finds what earlier runs left in the temporary and output folders, removes what can no longer be
 * used, and lists the parts that can be continued. Getting hold of a leftover's lock is the proof
 * that its run is gone, so clearing takes the lock first and deletes afterwards. clearLeftovers()
 * has to run before keptParts(), which takes a lock file still present as the sign of a live run.
 */
#include "Leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "DownloaderManager/ResumeState.h"
#include "OwnFiles.h"
#include "WorkLock.h"

namespace fetchling_download {
namespace {

using work_lock::WorkLock;

constexpr std::string_view kLockSuffix = ".lock";
// A state file of up to 1 MiB is read; a larger one counts as no state at all.
constexpr std::size_t kLargestState = 1 << 20;

// The whole listing is read before the caller acts on it, so entries may be removed while looping
// over it. A folder that cannot be opened gives an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  return names;
}

// ".<something>.part-XXXXXX"
bool isPartName(const std::string& name) {
  // For ".a.part-Qw12Er" the match is at 2, and the first 8 characters, ".a.part-", are the prefix
  // to check. Searching from the end keeps this right for an output whose own name contains
  // ".part-".
  auto at = name.rfind(".part-");
  return name.size() > 1 && name.front() == '.' && at != std::string::npos && at > 0 &&
         work_lock::isTemporaryName(name, name.substr(0, at + 6));
}

std::string join(const std::string& folder, const std::string& name) {
  // The root is dropped first, or its entries would come out as "//name".
  return (folder == "/" ? "" : folder) + "/" + name;
}

// The address a part's download state names; "" when it has none that reads as one.
std::string stateAddress(const std::string& partPath) {
  const std::string path = qd::resumeStatePath(partPath);
  // O_NOFOLLOW refuses a link under this name, and O_NONBLOCK keeps the open from waiting on a
  // pipe without a writer. The checks below then judge the file actually opened, not whatever the
  // path leads to by then.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && work_lock::isOurFile(st) && static_cast<std::size_t>(st.st_size) <= kLargestState) {
    text.resize(static_cast<std::size_t>(st.st_size));
    ssize_t got = ::read(fd, text.data(), text.size());
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  qd::DecodedState decoded = qd::decodeResumeState(text);
  return decoded.state ? decoded.state->identity.address : "";
}

void removeEntry(const std::string& path) {
  struct stat st {};
  // lstat judges a link itself, not the file it leads to.
  if (::lstat(path.c_str(), &st) != 0) return;
  if (work_lock::isOurFile(st)) ::unlink(path.c_str());
  else if (work_lock::isOurFolder(st)) work_lock::removeOurFolder(path);
}

// A run killed a moment ago can hold its lock until the disk has taken its
// last flush; one that still holds it after this is taken for a live run.
constexpr std::chrono::seconds kEndingWait{10};

void clearDevices(const std::string& folder) {
  for (const std::string& name : namesIn(folder)) {
    if (!work_lock::isTemporaryName(name, "fetchling-download-")) continue;
    const std::string root = join(folder, name);
    if (!work_lock::isOurFolderAt(root)) continue;
    // The lock stays held in `gone` until the folder has been removed.
    if (auto gone = WorkLock::tryTakeLeftOnceEnded(root + "/lock", kEndingWait)) work_lock::removeOurFolder(root);
  }
}

void clearParts(const std::string& folder) {
  const std::vector<std::string> names = namesIn(folder);
  for (const std::string& lockName : names) {
    if (!lockName.ends_with(kLockSuffix)) continue;
    const std::string part = lockName.substr(0, lockName.size() - kLockSuffix.size());
    if (!isPartName(part)) continue;
    auto gone = WorkLock::tryTakeLeftOnceEnded(join(folder, lockName), kEndingWait);
    if (!gone) continue;
    // A part of ours with a readable address stays, along with what is beside it. Otherwise the
    // part and each "<part>.*" entry go, except the lock, which must outlast them.
    if (!work_lock::isOurFileAt(join(folder, part)) || stateAddress(join(folder, part)).empty()) {
      for (const std::string& name : names)
        if (name == part || (name.starts_with(part + ".") && name != lockName)) removeEntry(join(folder, name));
    }
    // Done for a kept part too: with its lock file still there, keptParts() would pass it over as
    // a live run's.
    gone->removeFile();
  }
}

long long modifiedAt(const struct stat& st) {
  // Nanoseconds let parts changed within the same second still sort by age.
  return static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
}

}  // namespace

std::string partPrefix(const std::string& name) { return "." + name + ".part-"; }

void clearLeftovers(const std::string& temporaryFolder, const std::string& outputFolder) {
  clearDevices(temporaryFolder);
  clearParts(outputFolder);
}

std::vector<KeptPart> keptParts(const std::string& folder, const std::string& name,
                                std::vector<std::string>* leftAlone) {
  std::vector<KeptPart> kept;
  for (const std::string& entry : namesIn(folder)) {
    if (!work_lock::isTemporaryName(entry, partPrefix(name))) continue;
    const std::string path = join(folder, entry);
    struct stat st {};
    struct stat state {};
    const bool hasState = ::lstat(qd::resumeStatePath(path).c_str(), &state) == 0;
    // Also fills st, whose change time is recorded for a kept part below.
    const bool partOurs = ::lstat(path.c_str(), &st) == 0 && work_lock::isOurFile(st);
    if (!partOurs || (hasState && !work_lock::isOurFile(state))) {
      if (hasState && leftAlone) leftAlone->push_back("left alone: " + path + " or its state is not a regular file of yours");
      continue;
    }
    // A live run's: its lock is there (a gone run's was cleared first).
    struct stat lock {};
    if (::lstat((path + std::string(kLockSuffix)).c_str(), &lock) == 0) {
      if (hasState && leftAlone) leftAlone->push_back("left alone: " + path + ", which a run still going holds");
      continue;
    }
    std::string address = stateAddress(path);
    if (!address.empty()) kept.push_back({entry, std::move(address), modifiedAt(st)});
  }
  std::sort(kept.begin(), kept.end(), [](const KeptPart& a, const KeptPart& b) { return a.modified > b.modified; });
  return kept;
}

}  // namespace fetchling_download
