// A fresh folder of the test's own in the temporary folder ($TMPDIR), removed
// with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace test_files {

class TempFolder {
 public:
  // The folder is named `prefix`-XXXXXX, so one that a killed test left says
  // whose it was. Throws std::system_error when no folder can be made.
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_files
