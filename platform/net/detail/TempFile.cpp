#include "TempFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ErrorMapping.h"
#include "foundation/core/DevicePath.h"
#include "net/NSURLError.h"

namespace net_detail {

bool reserveTempFile(TempFile& out, const std::string& failingURL, Ref<NSError>& error) {
  std::string deviceDir = fdn::device::tmpDir();
  std::string hostDir = fdn::toHost(deviceDir);
  // The folder alone, never its parents: a device whose container has been
  // taken away (a tool removing its private device as it stops) must not be
  // made again piecemeal by a transfer still winding down.
  if (::mkdir(hostDir.c_str(), 0755) != 0 && errno != EEXIST) {
    error = urlError(NSURLErrorCannotCreateFile,
                     "cannot create a download file in " + deviceDir + ": " + std::strerror(errno), failingURL);
    return false;
  }
  std::string pattern = hostDir + "/download-XXXXXX.tmp";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) {
    error = urlError(NSURLErrorCannotCreateFile,
                     "cannot create a download file in " + deviceDir + ": " + std::strerror(errno), failingURL);
    return false;
  }
  ::close(fd);
  out.hostPath = name.data();
  out.devicePath = deviceDir + "/" + std::filesystem::path(out.hostPath).filename().string();
  return true;
}

void removeTempFile(const std::string& hostPath) {
  if (!hostPath.empty()) ::unlink(hostPath.c_str());
}

}  // namespace net_detail
