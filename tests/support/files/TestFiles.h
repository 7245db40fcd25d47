// Bytes for transfer tests: content that differs at every offset, so a range
// written at the wrong place shows, and whole-file reads and writes.
#pragma once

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

}  // namespace test_files
