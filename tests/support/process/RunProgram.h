// Runs a program of the build with one argument and gives what it printed on
// standard output (standard error is dropped). For tests that need a fresh process
// per case, such as load-time switches that hold for a process's whole life.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace test_process {

inline std::string outputOf(const std::string& program, const std::string& argument) {
  std::string out;
  std::string command = "'" + program + "' '" + argument + "' 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

}  // namespace test_process
