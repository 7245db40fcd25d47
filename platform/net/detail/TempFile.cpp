#include "TempFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ErrorMapping.h"
#include "foundation/core/DevicePath.h"
#include "net/NSURLError.h"

namespace net_detail {

bool reserveTempFile(TempFile& out, Ref<NSError>& error) {
  std::string deviceDir = fdn::device::tmpDir();
  std::string hostDir = fdn::toHost(deviceDir);
  std::error_code ignored;
  std::filesystem::create_directories(hostDir, ignored);
  std::string pattern = hostDir + "/download-XXXXXX.tmp";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) {
    error = urlError(NSURLErrorCannotCreateFile,
                     "cannot create a download file in " + deviceDir + ": " + std::strerror(errno));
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
