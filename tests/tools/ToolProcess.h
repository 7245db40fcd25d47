// Running a tool of the build as a person does: a process of its own, a folder
// to work in, an environment of our choosing, optionally as another user.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tool_test {

// A folder under /tmp that another user may enter; removed with its contents.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // A folder in it, made now, owned by `owner` when given.
  std::string folder(const std::string& name, std::optional<uid_t> owner = std::nullopt,
                     std::optional<gid_t> group = std::nullopt) const;

 private:
  std::string path_;
};

struct RunAs {
  uid_t uid;
  gid_t gid;
};

// A program of the build copied where another user can run it.
struct ProgramCopy {
  std::string program;  // the copy; "" when it could not be made
  std::string libraryPath;  // "LD_LIBRARY_PATH=...": the copies of the build's libraries
  std::string error;
};

struct ToolRun {
  int exitCode = -1;  // 128+N when signal N ended it
  std::string out;
  std::string err;
};

struct Launch {
  std::string program;
  std::vector<std::string> args;
  std::string workFolder;              // "" keeps the current one
  std::vector<std::string> env;        // the whole environment ("NAME=value")
  std::optional<RunAs> user;           // another user; needs root
  std::string outputs;                 // a folder for stdout and stderr files
  std::optional<unsigned long> fileSizeLimit;  // bytes, as `ulimit -f` sets it
};

// Copies `program` and the shared libraries of its build (the .so files in
// the lib folder beside its bin folder) into `scratch`: the build itself may
// sit where another user cannot enter (a clone under a 0700 folder or /root).
ProgramCopy copyProgram(const Scratch& scratch, const std::string& program);

// Why `user` cannot reach `path`: the first folder on the way it may not
// enter; "" when it can.
std::string unreachable(const std::string& path, const RunAs& user);

// Starts the program and returns its pid; collect() waits for it.
pid_t start(const Launch& launch);
ToolRun collect(pid_t pid, const Launch& launch);
inline ToolRun run(const Launch& launch) { return collect(start(launch), launch); }

// Runs until `holds` is true, checking every few milliseconds; false when it
// is not true within `bound`, generous for a busy machine.
bool waitUntil(const std::function<bool()>& holds, std::chrono::seconds bound = std::chrono::seconds(60));

// Every path under `folder` (files, links and folders; the folder itself left out).
std::vector<std::string> everythingIn(const std::string& folder);

}  // namespace tool_test
