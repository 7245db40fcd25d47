// Bytes for transfer tests: content that differs at every offset, so a range
// written at the wrong place shows, and whole-file reads and writes.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace test_files {

// The same bytes for the same size and seed, on every run.
std::string patternBytes(std::size_t size, unsigned seed = 7);
// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Replaces the file with bytes.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A file-size limit on the whole process while it lives: a write or a sizing
// past it fails (EFBIG, the signal ignored), as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace test_files
