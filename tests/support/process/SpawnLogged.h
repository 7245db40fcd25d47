// Starts a program of the build as a child process whose output goes to a log
// file, for tests that kill the child or wait for it while they watch what it
// leaves behind. The log is appended to, so one file can hold several runs, and
// whatever the child printed before a kill is still there for a failure message.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace test_process {

// The environment of this process with `name` set to `value` in place of any
// value it had, as NAME=value entries.
inline std::vector<std::string> environmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> entries = {name + "=" + value};
  const std::string prefix = name + "=";
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with(prefix)) entries.emplace_back(*e);
  }
  return entries;
}

namespace detail {

// The strings as the null-ended array exec wants; it points into `strings`.
inline std::vector<char*> execArray(std::vector<std::string>& strings) {
  std::vector<char*> array;
  for (auto& s : strings) array.push_back(s.data());
  array.push_back(nullptr);
  return array;
}

// Standard output and error appended to `logPath` (made when missing), and
// standard input from /dev/null so the child never waits on a terminal.
inline void redirectToLog(posix_spawn_file_actions_t& actions, const std::string& logPath) {
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
}

}  // namespace detail

// Starts `program` with `args` after its own name, its output in `logPath`.
// `environment` (NAME=value entries) replaces this process's when given. The
// child's id, or -1 when it could not be started; the caller reaps it.
inline pid_t spawnLogged(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logPath,
                         std::optional<std::vector<std::string>> environment = std::nullopt) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = detail::execArray(words);
  std::vector<char*> envp = environment ? detail::execArray(*environment) : std::vector<char*>{};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  detail::redirectToLog(actions, logPath);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment ? envp.data() : environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace test_process
