#include "Workspace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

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

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::unique_ptr<Workspace> Workspace::create(const OutputPath& output, std::string& error) {
  std::string pattern = temporaryFolder() + "/fetchling-download-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    error = "cannot make a work folder in " + temporaryFolder() + ": " + std::strerror(errno);
    return nullptr;
  }
  const std::string root = pattern;
  std::string part = reserveFile(output.folder, "." + output.name + ".part-");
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
  // The link first: with it gone the downloader, which knows only device
  // paths, can make nothing more in the output folder.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);  // never follows the link; removes it
  // Then the part file and what was being written atomically beside it
  // ("<part>.XXXXXX"); the random part name is ours alone.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(output_.folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != partName_ && !name.starts_with(partName_ + ".")) continue;
    struct stat st {};
    const std::string path = entry.path().string();
    if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) ::unlink(path.c_str());
  }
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
