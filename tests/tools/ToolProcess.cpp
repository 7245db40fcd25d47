/*
 * Runs a tool in a child process and gathers its exit code and output. start() forks, prepares the
 * child and executes the program; collect() waits for that pid and reads the stdout and stderr
 * files in launch.outputs, so both need the same Launch and that folder must exist beforehand. For
 * a run as another user, Scratch gives a folder that user can enter, copyProgram() fills it with
 * the program and its libraries, and unreachable() explains a path the user cannot reach.
 */
#include "ToolProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "TestFiles.h"

namespace tool_test {
namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) { return test_files::readFile(path); }

// The sanitizer settings the test runs under reach the tool too, so that a
// report in the tool fails its run as one in the test would. Another user
// may not reach the suppressions files inside the build: theirs go without.
void addSanitizerOptions(std::vector<std::string>& env, bool otherUser) {
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    const std::string prefix = std::string(name) + "=";
    bool given = std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.starts_with(prefix); });
    if (!value || given) continue;
    std::string kept;
    // Fields are split at colons: for another user "a=1:suppressions=f:b=2" becomes "a=1:b=2". The
    // min() keeps the last field, which has no colon after it, from removing past the end.
    for (std::string_view rest = value; !rest.empty();) {
      std::string_view field = rest.substr(0, rest.find(':'));
      rest.remove_prefix(std::min(rest.size(), field.size() + 1));
      if (otherUser && field.starts_with("suppressions=")) continue;
      kept += (kept.empty() ? "" : ":") + std::string(field);
    }
    env.push_back(prefix + kept);
  }
}

// The pointers lead into `words`, which must stay alive and unchanged while they are used.
std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Scratch::Scratch() {
  std::string pattern = "/tmp/tool-test-XXXXXX";
  // mkdtemp() fills in the pattern in place and makes the folder 0700, hence the chmod; on failure
  // path_ stays empty and the destructor removes nothing.
  if (::mkdtemp(pattern.data())) {
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);
  }
}

Scratch::~Scratch() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

std::string Scratch::folder(const std::string& name, std::optional<uid_t> owner, std::optional<gid_t> group) const {
  std::string p = path_ + "/" + name;
  fs::create_directories(p);
  if (owner) {
    int ignored = ::chown(p.c_str(), *owner, group.value_or(static_cast<gid_t>(-1)));
    (void)ignored;
  }
  return p;
}

ProgramCopy copyProgram(const Scratch& scratch, const std::string& program) {
  ProgramCopy copy;
  if (scratch.path().empty()) {
    copy.error = "no scratch folder";
    return copy;
  }
  const fs::path from(program);
  // For /b/bin/tool this is /b/lib.
  const fs::path libs = from.parent_path().parent_path() / "lib";
  const std::string bin = scratch.folder("bin"), lib = scratch.folder("lib");
  std::error_code ec;
  auto place = [&](const fs::path& file, const std::string& folder, fs::perms mode) {
    fs::path to = fs::path(folder) / file.filename();
    if (!fs::copy_file(file, to, fs::copy_options::overwrite_existing, ec)) return false;
    fs::permissions(to, mode, ec);
    return !ec;
  };
  const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read;
  const fs::perms runnable = readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // place() shares ec with the loop, so a failed copy returns at once with its own message, and
  // the check after the loop sees listing errors alone.
  for (auto it = fs::directory_iterator(libs, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".so" && !place(it->path(), lib, readable)) {
      copy.error = "cannot copy " + it->path().string() + " to " + lib + ": " + ec.message();
      return copy;
    }
  }
  if (ec) {
    copy.error = "cannot list " + libs.string() + ": " + ec.message();
    return copy;
  }
  if (!place(from, bin, runnable)) {
    copy.error = "cannot copy " + program + " to " + bin + ": " + ec.message();
    return copy;
  }
  copy.program = bin + "/" + from.filename().string();
  copy.libraryPath = "LD_LIBRARY_PATH=" + lib;
  return copy;
}

std::string unreachable(const std::string& path, const RunAs& user) {
  fs::path walked;
  for (const fs::path& part : fs::path(path)) {
    walked /= part;
    struct stat st {};
    if (::stat(walked.c_str(), &st) != 0) return walked.string() + " does not exist";
    if (!S_ISDIR(st.st_mode)) continue;
    // Just one class of bits counts, as in the kernel: an owner without S_IXUSR is kept out even
    // if others may enter. Supplementary groups are not considered, and start() drops them.
    mode_t search = st.st_uid == user.uid ? S_IXUSR : st.st_gid == user.gid ? S_IXGRP : S_IXOTH;
    if ((st.st_mode & search) == 0) return walked.string() + " may not be entered";
  }
  return "";
}

pid_t start(const Launch& launch) {
  std::vector<std::string> argv = {launch.program};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env = launch.env;
  addSanitizerOptions(env, launch.user.has_value());
  const std::string outPath = launch.outputs + "/stdout", errPath = launch.outputs + "/stderr";
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Opened before the change of user, who may have no right to write in this folder. Each failed
  // step below has an exit code of its own, from 123 to 127.
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = ::open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0) ::_exit(126);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // The test may block signals; the tool starts as from a shell.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (launch.fileSizeLimit) {
    // The limit holds for the stdout and stderr files too.
    rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
  }
  if (launch.user) {
    // Groups go first: once setuid() has given up root, the process may no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(launch.user->gid) != 0 || ::setuid(launch.user->uid) != 0)
      ::_exit(125);
  }
  // Done after the change of user, so that the folder must be open to that user.
  if (!launch.workFolder.empty() && ::chdir(launch.workFolder.c_str()) != 0) ::_exit(124);
  ::execve(argv[0].c_str(), pointers(argv).data(), pointers(env).data());
  ::_exit(127);
}

ToolRun collect(pid_t pid, const Launch& launch) {
  ToolRun r;
  int status = 0;
  // A failed fork gives -1, which waitpid() would take to mean any child.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.exitCode = 128 + WTERMSIG(status);
  }
  r.out = slurp(launch.outputs + "/stdout");
  r.err = slurp(launch.outputs + "/stderr");
  return r;
}

bool waitUntil(const std::function<bool()>& holds, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // The condition is tested before the clock, so it is checked at least once even with a bound of
  // zero.
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<std::string> everythingIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    found.push_back(it->path().lexically_relative(folder).string());  // a link as itself
  // Directory order is unspecified; sorting makes the lists comparable.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tool_test
