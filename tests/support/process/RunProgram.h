// Runs programs of the build from tests: a shell command with its standard
// output and error together and its exit code, and a program with one argument
// whose standard output alone is wanted. For tests that need a fresh process
// per case, such as load-time switches that hold for a process's whole life.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace test_process {

struct CommandRun {
  int exitCode = -1;  ///< -1 when it could not run or did not exit
  std::string output;
};

/// `text` as one word for the shell, whatever it holds.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// Runs `command` with sh, standard input empty.
inline CommandRun runCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen((command + " </dev/null").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline std::string outputOf(const std::string& program, const std::string& argument) {
  return runCommand(quoted(program) + " " + quoted(argument) + " 2>/dev/null").output;
}

}  // namespace test_process
