/*
 * Gives a merge a work folder beside OUT, laid out as a device, with the inputs linked in under
 * device paths. create checks OUT, clears folders of merges that are gone, then makes, locks and
 * fills the new one. After the merge, deliver moves the result to OUT, and the destructor removes
 * the folder on success and failure alike. Staying beside OUT keeps the move within one file
 * system, where a rename is atomic.
 */
#include "Staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "OwnFiles.h"
#include "foundation/core/DevicePath.h"

namespace fs = std::filesystem;

namespace merge_tool {
namespace {

std::string reason(int error) { return std::strerror(error); }

fdn::Status linkInto(const std::string& target, const std::string& link) {
  std::error_code ec;
  fs::create_directories(fs::path(link).parent_path(), ec);
  // The target is made absolute because a relative one would be resolved from the link's own
  // folder, not from the current folder.
  if (!ec) fs::create_symlink(fs::absolute(target, ec), link, ec);
  if (ec) return fdn::makeError("cannot stage " + target + ": " + ec.message());
  return {};
}

// Replaces every `from` in `text` by `to`.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again without end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// What may stand at OUT: nothing, or with -y a file or a link; never a folder.
fdn::Status checkOutput(const Options& options) {
  const std::string& out = options.output;
  // Needs a non-empty path, which parseOptions ensures.
  if (out.back() == '/') return fdn::makeError(out + " names a folder; -o takes the merged file's name");
  struct stat st {};
  // lstat looks at a link itself, so even a link whose target is gone counts as existing and needs
  // -y.
  if (::lstat(out.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return fdn::makeError(out + " is a folder; -o takes the merged file's name");
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    return fdn::makeError(out + " is not a regular file; the merge never replaces it");
  if (!options.replace) return fdn::makeError(out + " already exists; give -y to replace it");
  return {};
}

// Shared by the name create gives a folder and the search in clearGoneMerges; the two have to
// agree, or left folders would not be found.
constexpr const char* kWorkPrefix = ".fetchling-merge-";

// The work folders beside OUT that merges which are gone left: ours by name,
// a folder of the user's (never a link), and a lock no one holds.
void clearGoneMerges(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!work_lock::isTemporaryName(name, kWorkPrefix)) continue;
    const std::string path = entry.path().string();
    if (!work_lock::isOurFolderAt(path)) continue;
    // A merge still running holds its lock, so the attempt fails and its folder stays. A lock that
    // is obtained lives in `gone` until the removal is over.
    if (auto gone = work_lock::WorkLock::tryTakeLeft(path + "/lock")) work_lock::removeOurFolder(path);
  }
}

}  // namespace

// Each failure after the Staging object exists returns through its destructor, which takes the
// half-made folder away.
fdn::Result<std::unique_ptr<Staging>> Staging::create(const Options& options) {
  if (auto free = checkOutput(options); !free) return free.error();
  std::error_code ec;
  fs::path folder = fs::absolute(options.output, ec).parent_path();
  clearGoneMerges(folder);
  std::string pattern = (folder / (std::string(kWorkPrefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X characters, so `pattern` is the real folder path
  // from here on.
  if (!::mkdtemp(pattern.data()))
    return fdn::makeError("cannot make a work folder in " + folder.string() + ": " + reason(errno));
  std::unique_ptr<Staging> staging(new Staging(pattern, options));
  staging->lock_ = work_lock::WorkLock::make(pattern + "/lock");
  if (!staging->lock_) return fdn::makeError("cannot make a work folder in " + folder.string() + ": " + reason(errno));
  if (auto made = fdn::device::createLayout(staging->root_); !made) return made.error();
  if (auto linked = staging->linkInputs(); !linked) return linked.error();
  return staging;
}

Staging::Staging(std::string root, const Options& options) : root_(std::move(root)), options_(options) {
  const std::string inputs = fdn::device::tmpDir() + "/inputs";
  // Separate subfolders keep inputs of the same name apart: a/clip.mp4 and b/clip.mp4 become
  // video/clip.mp4 and audio/clip.mp4.
  videoDevice_ = inputs + "/video/" + fs::path(options.video).filename().string();
  audioDevice_ = inputs + "/audio/" + fs::path(options.audio).filename().string();
  outputName_ = fs::path(options.output).filename().string();
}

Staging::~Staging() {
  // The lock stays held until the folder is gone, its own file last.
  work_lock::removeOurFolder(root_);
}

fdn::Status Staging::linkInputs() const {
  if (auto linked = linkInto(options_.video, host(videoDevice_)); !linked) return linked;
  return linkInto(options_.audio, host(audioDevice_));
}

std::string Staging::mergedDevicePath() const { return fdn::device::documentsDir() + "/" + outputName_; }

fdn::Status Staging::deliver() const {
  const std::string from = host(mergedDevicePath());
  if (options_.replace) {
    // Checked again because OUT may have changed while the merge ran, for instance into a device
    // file or a pipe, which rename would replace.
    if (auto free = checkOutput(options_); !free) return free;
    if (::rename(from.c_str(), options_.output.c_str()) == 0) return {};
    return fdn::makeError("cannot move the merged file to " + options_.output + ": " + reason(errno));
  }
  // Test and move are one step in the kernel, so a file that appears at OUT during the merge is
  // not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, options_.output.c_str(), RENAME_NOREPLACE) == 0) return {};
  int error = errno;
  // Without an atomic no-replace rename, a hard link gives the same guarantee.
  if (error == EINVAL || error == ENOSYS) {
    // link fails with EEXIST when the name is taken. On success the file has two names, and the
    // one in the work folder goes with that folder.
    if (::link(from.c_str(), options_.output.c_str()) == 0) return {};
    error = errno;
  }
  if (error == EEXIST) return fdn::makeError(options_.output + " appeared during the merge; it was left as it is");
  return fdn::makeError("cannot move the merged file to " + options_.output + ": " + reason(error));
}

// Puts the user's own paths into messages: the device path ending in inputs/video/clip.mp4 becomes
// what was given to --video.
std::string Staging::withUserPaths(std::string text) const {
  replaceAll(text, videoDevice_, options_.video);
  replaceAll(text, audioDevice_, options_.audio);
  replaceAll(text, mergedDevicePath(), options_.output);
  return text;
}

}  // namespace merge_tool
