// fetchling-download run as a child process for the tests that kill it or
// plant files for it, and what its output folder holds.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SpawnLogged.h"
#include "foundation/RunLoop.h"

namespace downloader_test {

namespace fs = std::filesystem;

// fetchling-download as a child process, its output in a log file.
class ToolRun {
 public:
  // `tmp` is its TMPDIR: what a killed run leaves there goes with the test's folder.
  ToolRun(const std::vector<std::string>& args, const fs::path& log, const fs::path& tmp)
      : pid_(test_process::spawnLogged(FETCHLING_DOWNLOAD, args, log.string(),
                                       test_process::environmentWith("TMPDIR", tmp.string()))),
        spawned_(pid_ > 0) {}
  ~ToolRun() {
    if (!spawned_ || exited_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  bool spawned() const { return spawned_; }
  void killHard() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    killed_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  bool killed() const { return killed_; }
  // The exit code once it has exited within `seconds`; -1 otherwise.
  int exitCode(double seconds) {
    int status = 0;
    if (!NSRunLoop::main()->runUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds)) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool spawned_ = false;
  bool exited_ = false;
  bool killed_ = false;
};

// The state file in `folder`, whatever the partial file beside it is named.
inline std::optional<fs::path> stateFileIn(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".resume") return entry.path();
  }
  return std::nullopt;
}

inline std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace downloader_test
