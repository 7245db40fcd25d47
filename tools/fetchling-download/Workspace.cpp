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
#include <random>

#include "DownloaderManager/PiecesFolder.h"
#include "DownloaderManager/ResumeState.h"
#include "Leftovers.h"
#include "OwnFiles.h"
#include "foundation/core/DevicePath.h"

namespace fetchling_download {
namespace {

using work_lock::WorkLock;

std::string temporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

std::string randomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device source;
  std::string out(6, 'x');
  for (char& c : out) c = kLetters[source() % (sizeof kLetters - 1)];
  return out;
}

// The permissions a file made here would get (0666 less the umask): the part
// file is made private, and the saved file should look like any other the
// user makes. The umask is read, not set, so no thread sees it change.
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
// the removal runs to the end without waiting for any transfer. Its lock goes
// with it, still held, so no other run takes it for a gone run's meanwhile.
void removeDevice(const std::string& root) {
  std::string away = std::filesystem::path(root).parent_path().string() + "/fetchling-download-XXXXXX";
  if (!::mkdtemp(away.data())) {
    work_lock::removeOurFolder(root);
    return;
  }
  // Over the empty folder just made; fails when the device is gone already.
  if (::rename(root.c_str(), away.c_str()) != 0) {
    ::rmdir(away.c_str());
    work_lock::removeOurFolder(root);
    return;
  }
  work_lock::removeOurFolder(away);  // never follows a link; its lock last
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::unique_ptr<Workspace> Workspace::create(const OutputPath& output, const std::string& address, bool resume,
                                             std::string& error, std::vector<std::string>& notes) {
  const std::string tmp = temporaryFolder();
  clearLeftovers(tmp, output.folder);
  std::string pattern = tmp + "/fetchling-download-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    error = "cannot make a work folder in " + tmp + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<Workspace> made(new Workspace(output, pattern));  // from here its destructor clears up
  const std::string& root = made->root_;
  made->deviceLock_ = WorkLock::make(root + "/lock");
  if (!made->deviceLock_) {
    error = "cannot make a work folder in " + root + ": " + std::strerror(errno);
    return nullptr;
  }
  // The device's temporary folder, where transfers keep what arrives, is made
  // here once: transfers make that folder alone, never the device around it,
  // so nothing is made again after a stop has removed the device.
  std::error_code layout;
  std::filesystem::create_directories(root + fdn::device::tmpDir(), layout);
  if (layout) {
    error = "cannot make a work folder in " + root + ": " + layout.message();
    return nullptr;
  }
  if (resume) made->takeKeptPart(address, notes);
  made->otherKept_ = keptParts(output.folder, output.name).size();
  if (!made->continues_) {
    if (std::string why = made->reservePart(); !why.empty()) {
      error = "cannot write in " + output.folder + ": " + why;
      return nullptr;
    }
  }
  if (::symlink(output.folder.c_str(), (root + "/out").c_str()) != 0) {
    error = "cannot link the output folder into " + root + ": " + std::strerror(errno);
    return nullptr;
  }
  return made;
}

Workspace::Workspace(OutputPath output, std::string root) : output_(std::move(output)), root_(std::move(root)) {}

Workspace::~Workspace() { discard(); }

bool Workspace::takeKeptPart(const std::string& address, std::vector<std::string>& notes) {
  for (const KeptPart& kept : keptParts(output_.folder, output_.name, &notes)) {
    if (kept.address != address) continue;
    std::string busy;
    auto lock = WorkLock::take(join(kept.name) + ".lock", busy);
    // Held now: what is there is still the part that was found, or gone.
    if (!lock || !work_lock::isOurFileAt(join(kept.name))) continue;
    partLock_ = std::move(lock);
    partName_ = kept.name;
    continues_ = true;
    return true;
  }
  return false;
}

std::string Workspace::reservePart() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = partPrefix(output_.name) + randomLetters();
    // The lock first: a part is never there without the lock that tells it is in use.
    auto lock = WorkLock::make(join(name) + ".lock");
    if (!lock) {
      if (errno == EEXIST) continue;
      return std::strerror(errno);
    }
    int fd = ::open(join(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int why = errno;
      lock->removeFile();
      if (why == EEXIST) continue;
      return std::strerror(why);
    }
    ::close(fd);
    partLock_ = std::move(lock);
    partName_ = name;
    return "";
  }
  return "no free name for a part file";
}

void Workspace::discard() const {
  // One at a time: a second stop signal's discard, which ends the program
  // right after, must not cut short the one the main thread is making.
  std::lock_guard hold(discarding_);
  // The device first: with its link gone the downloader, which knows only
  // device paths, can make nothing more in the output folder.
  removeDevice(root_);
  if (partName_.empty()) return;
  // Then the part file and what was being written atomically beside it
  // ("<part>.XXXXXX"); the random part name is ours alone. The lock goes
  // last, so no other run takes any of it for a gone run's meanwhile.
  const std::string lockName = partName_ + ".lock";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(output_.folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != partName_ && !name.starts_with(partName_ + ".")) continue;
    if (name == lockName) continue;
    if (keepPart_ && (name == partName_ || name == qd::resumeStatePath(partName_))) continue;
    const std::string path = entry.path().string();
    if (work_lock::isOurFileAt(path)) {
      ::unlink(path.c_str());
    } else if (name == qd::piecesFolderPath(partName_)) {
      // The folder beside the part for the bodies not written into it, the downloader's own (it never
      // follows a link there, and neither does this).
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    }
  }
  if (partLock_) partLock_->removeFile();
}

bool Workspace::keepForResume() {
  keepPart_ = work_lock::isOurFileAt(qd::resumeStatePath(partHostPath()));
  return keepPart_;
}

std::string Workspace::deliver() {
  const std::string part = partHostPath();
  struct stat st {};
  if (::lstat(part.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return "the downloaded file " + output_.path() + " is gone before it was saved; nothing was saved";
  // A folder may have appeared under the output's name meanwhile: rename
  // would fail on it anyway, but say so plainly.
  if (::lstat(output_.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return "cannot save to " + output_.path() + ": a folder is there now, and it is left as it is";
  if (::chmod(part.c_str(), newFileMode()) != 0)
    return "cannot set the permissions of " + output_.path() + ": " + std::strerror(errno);
  if (::rename(part.c_str(), output_.path().c_str()) != 0)
    return "cannot save to " + output_.path() + ": " + std::strerror(errno);
  return "";
}

std::string Workspace::userText(std::string text) const {
  if (partName_.empty()) return text;
  for (const std::string& part : {partDevicePath(), partHostPath()}) {
    replaceAll(text, qd::resumeStatePath(part), "the download state of " + output_.path());
    replaceAll(text, part, output_.path());
  }
  replaceAll(text, root_ + "/out/", join(""));
  // Any other file of the private device is the platform's, named by what it is.
  for (size_t at = text.find(root_); at != std::string::npos; at = text.find(root_, at)) {
    size_t end = text.find_first_of(" :;,)\"'\n", at);
    const std::string what = "a temporary file in " + temporaryFolder();
    text.replace(at, end == std::string::npos ? std::string::npos : end - at, what);
    at += what.size();
  }
  return text;
}

}  // namespace fetchling_download
