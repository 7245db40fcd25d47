#include "sim/AppTemporaryFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/core/DevicePath.h"

namespace host::sim {

AppTemporaryFolder::AppTemporaryFolder() {
  const std::string path = fdn::toHost(fdn::device::libraryDir() + "/.app-running");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  lock_ = fd;
  empty();
}

AppTemporaryFolder::~AppTemporaryFolder() {
  if (lock_ < 0) return;
  empty();
  ::close(lock_);
}

void AppTemporaryFolder::empty() const {
  if (!owned()) return;
  namespace fs = std::filesystem;
  const fs::path folder = fdn::toHost(fdn::device::tmpDir());
  std::error_code ec;
  // A folder that is a link leads elsewhere: nothing there is the app's.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);  // removes a link itself, never its target
  }
}

}  // namespace host::sim
