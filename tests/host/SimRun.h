// host-sim run as a person or a script runs it, for the end-to-end tests: the
// arguments given, standard input from a file, what it printed and its status.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace host::testing {

inline std::string slurp(const std::filesystem::path& p) { return test_files::readFile(p); }

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs host-sim with args and `input` on stdin; its output is kept in `dir`.
// `environment` ("NAME=value ...", shell-quoted) goes before the command.
inline Outcome runHostSim(const std::vector<std::string>& args, const std::string& input,
                          const std::filesystem::path& dir, const std::string& environment = "") {
  spit(dir / "stdin", input);
  std::string command = environment + quoted(HOST_SIM);
  for (const auto& a : args) command += " " + quoted(a);
  command += " < " + quoted((dir / "stdin").string()) + " > " + quoted((dir / "stdout").string()) +
             " 2> " + quoted((dir / "stderr").string());
  Outcome r;
  int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(dir / "stdout");
  r.err = slurp(dir / "stderr");
  return r;
}

}  // namespace host::testing
