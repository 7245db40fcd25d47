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
#include <iterator>
#include <thread>

namespace tool_test {
namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& w : words) out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Scratch::Scratch() {
  std::string pattern = "/tmp/tool-test-XXXXXX";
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

pid_t start(const Launch& launch) {
  std::vector<std::string> argv = {launch.program};
  argv.insert(argv.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env = launch.env;
  const std::string outPath = launch.outputs + "/stdout", errPath = launch.outputs + "/stderr";
  pid_t pid = ::fork();
  if (pid != 0) return pid;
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
    rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
  }
  if (launch.user) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(launch.user->gid) != 0 || ::setuid(launch.user->uid) != 0)
      ::_exit(125);
  }
  if (!launch.workFolder.empty() && ::chdir(launch.workFolder.c_str()) != 0) ::_exit(124);
  ::execve(argv[0].c_str(), pointers(argv).data(), pointers(env).data());
  ::_exit(127);
}

ToolRun collect(pid_t pid, const Launch& launch) {
  ToolRun r;
  int status = 0;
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
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tool_test
