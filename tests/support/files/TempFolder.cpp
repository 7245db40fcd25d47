#include "TempFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace test_files {

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;  // what cannot be removed stays; the test's result is already told
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_files
