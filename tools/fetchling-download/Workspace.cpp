#include "Workspace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "DownloaderManager/PiecesFolder.h"
#include "DownloaderManager/ResumeState.h"
#include "foundation/core/DevicePath.h"

namespace fetchling_download {
namespace {

std::string temporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

// mkstemp on `folder/prefixXXXXXX`; the name made, or "" with errno set.
std::string reserveFile(const std::string& folder, const std::string& prefix) {
  std::string pattern = (folder == "/" ? "" : folder) + "/" + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return "";
  ::close(fd);
  return std::filesystem::path(name.data()).filename().string();
}

// Whether `path` is a regular file of this user's, looked at without
// following a link; its change time when it is.
bool ownFile(const std::string& path, struct timespec* changed = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if (changed) *changed = st.st_mtim;
  return true;
}

bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The newest ".<name>.part-XXXXXX" of the output whose download state names
// `address`: what a failed or killed run of this very download left to
// continue; "" when there is none. Parts or states that are not regular
// files of this user's (links among them) are left alone and named in
// `notes`, one line each.
std::string resumablePart(const OutputPath& output, const std::string& address, std::vector<std::string>& notes) {
  const std::string prefix = "." + output.name + ".part-";
  std::string newest;
  struct timespec newestTime {};
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(output.folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    const std::string path = entry.path().string();
    const std::string state = qd::resumeStatePath(path);
    struct timespec time {};
    struct stat st {};
    if (::lstat(state.c_str(), &st) != 0) continue;  // no state: nothing to continue
    if (!ownFile(path, &time) || !ownFile(state)) {
      notes.push_back("left alone: " + path + " or its state is not a regular file of yours");
      continue;
    }
    if (!qd::stateNamesAddress(path, address)) continue;
    if (!newest.empty() && !later(time, newestTime)) continue;
    newest = name;
    newestTime = time;
  }
  return newest;
}

// The permissions a file made here would get (0666 less the umask): the part
// file is made private by mkstemp, and the saved file should look like any
// other the user makes. The umask is read, not set, so no thread sees it change.
mode_t newFileMode() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

// Transfers still winding down make and remove files in the device's tmp
// folder by path, and make that folder again when it is gone, so removing the
// tree where it is can meet a folder that is no longer empty and stop halfway,
// leaving empty folders once those files go. Renamed first to a fresh name of
// its own, the tree is at no path anyone else knows: nothing new appears in
// it, nothing is made again under the old path (its parents are gone), and
// the removal runs to the end without waiting for any transfer.
void removeDevice(const std::string& root) {
  std::error_code ignored;
  std::string away = std::filesystem::path(root).parent_path().string() + "/fetchling-download-XXXXXX";
  if (!::mkdtemp(away.data())) {
    std::filesystem::remove_all(root, ignored);
    return;
  }
  // Over the empty folder just made; fails when the device is gone already.
  if (::rename(root.c_str(), away.c_str()) != 0) {
    ::rmdir(away.c_str());
    std::filesystem::remove_all(root, ignored);
    return;
  }
  std::filesystem::remove_all(away, ignored);  // never follows a link; removes it
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::unique_ptr<Workspace> Workspace::create(const OutputPath& output, const std::string& resumeAddress,
                                             std::string& error, std::vector<std::string>& notes) {
  std::string pattern = temporaryFolder() + "/fetchling-download-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    error = "cannot make a work folder in " + temporaryFolder() + ": " + std::strerror(errno);
    return nullptr;
  }
  const std::string root = pattern;
  // The device's temporary folder, where transfers keep what arrives, is made
  // here once: transfers make that folder alone, never the device around it,
  // so nothing is made again after a stop has removed the device.
  std::error_code layout;
  std::filesystem::create_directories(root + fdn::device::tmpDir(), layout);
  if (layout) {
    error = "cannot make a work folder in " + root + ": " + layout.message();
    std::filesystem::remove_all(root, layout);
    return nullptr;
  }
  std::string part = resumeAddress.empty() ? "" : resumablePart(output, resumeAddress, notes);
  if (part.empty()) part = reserveFile(output.folder, "." + output.name + ".part-");
  if (part.empty()) {
    error = "cannot write in " + output.folder + ": " + std::strerror(errno);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return nullptr;
  }
  std::unique_ptr<Workspace> made(new Workspace(output, root, part));
  if (::symlink(output.folder.c_str(), (root + "/out").c_str()) != 0) {
    error = "cannot link the output folder into " + root + ": " + std::strerror(errno);
    return nullptr;  // the destructor removes both
  }
  return made;
}

Workspace::Workspace(OutputPath output, std::string root, std::string partName)
    : output_(std::move(output)), root_(std::move(root)), partName_(std::move(partName)) {}

Workspace::~Workspace() { discard(); }

void Workspace::discard() const {
  // One at a time: a second stop signal's discard, which ends the program
  // right after, must not cut short the one the main thread is making.
  std::lock_guard hold(discarding_);
  // The device first: with its link gone the downloader, which knows only
  // device paths, can make nothing more in the output folder.
  removeDevice(root_);
  // Then the part file and what was being written atomically beside it
  // ("<part>.XXXXXX"); the random part name is ours alone.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(output_.folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != partName_ && !name.starts_with(partName_ + ".")) continue;
    if (keepPart_ && (name == partName_ || name == qd::resumeStatePath(partName_))) continue;
    struct stat st {};
    const std::string path = entry.path().string();
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ::unlink(path.c_str());
    // The folder the range bodies arrive in, the downloader's own.
    if (S_ISDIR(st.st_mode) && name == qd::piecesFolderPath(partName_) && st.st_uid == ::geteuid()) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  }
}

bool Workspace::keepForResume() {
  std::error_code ec;
  keepPart_ = std::filesystem::is_regular_file(qd::resumeStatePath(partHostPath()), ec);
  return keepPart_;
}

std::string Workspace::deliver() {
  const std::string part = partHostPath();
  struct stat st {};
  if (::lstat(part.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return "the downloaded file " + part + " is gone; nothing was saved";
  // A folder may have appeared under the output's name meanwhile: rename
  // would fail on it anyway, but say so plainly.
  if (::lstat(output_.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return "cannot save to " + output_.path() + ": a folder is there now, and it is left as it is";
  if (::chmod(part.c_str(), newFileMode()) != 0)
    return "cannot set the permissions of " + part + ": " + std::strerror(errno);
  if (::rename(part.c_str(), output_.path().c_str()) != 0)
    return "cannot rename " + part + " to " + output_.path() + ": " + std::strerror(errno);
  return "";
}

std::string Workspace::userText(std::string text) const {
  replaceAll(text, partDevicePath(), output_.path());
  replaceAll(text, partHostPath(), output_.path());
  return text;
}

}  // namespace fetchling_download
