/*
 * Decides from two /proc texts whether a process is on its way out. isEnding reads both files and
 * hands them to endingFrom, which looks for the exit flag in stat first and then for a pending
 * kill in status. Text that is missing or malformed gives no sign of ending.
 */
#include "EndingProcess.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

namespace work_lock {
namespace {

constexpr unsigned long long kExiting = 0x4;              // PF_EXITING in the process's flags
// Signal n is bit n - 1 of a mask, so 9 gives 1 << 8 = 0x100.
constexpr unsigned long long kKillBit = 1ULL << (9 - 1);  // SIGKILL in a signal mask

// A file that cannot be opened gives an empty string, in which both parsers find nothing.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The ninth field of /proc/PID/stat; its second is the command's name in
// parentheses, which may hold spaces and parentheses itself.
bool flagsOf(std::string_view stat, unsigned long long& flags) {
  // The last ')' ends the name: in "7 (a) b) S 1" the text after it starts at S, the third field,
  // hence the count from 3.
  auto close = stat.rfind(')');
  if (close == std::string_view::npos) return false;
  std::istringstream fields{std::string(stat.substr(close + 1))};
  std::string field;
  for (int i = 3; i <= 9; ++i) {
    if (!(fields >> field)) return false;
  }
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), flags);
  return ec == std::errc() && end == field.data() + field.size();
}

// A signal mask line of /proc/PID/status ("SigPnd:\t0000000000000100").
bool maskHasKill(std::string_view status, std::string_view name) {
  // The colon makes the whole label match, not just the start of a longer one.
  const std::string key = std::string(name) + ":";
  for (std::size_t at = 0; at < status.size();) {
    const std::size_t end = status.find('\n', at);
    std::string_view line = status.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.starts_with(key)) {
      line.remove_prefix(key.size());
      while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) line.remove_prefix(1);
      unsigned long long mask = 0;
      auto [last, ec] = std::from_chars(line.data(), line.data() + line.size(), mask, 16);
      return ec == std::errc() && last == line.data() + line.size() && (mask & kKillBit) != 0;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

bool endingFrom(std::string_view stat, std::string_view status) {
  unsigned long long flags = 0;
  if (flagsOf(stat, flags) && (flags & kExiting) != 0) return true;
  // SigPnd covers the one thread, ShdPnd the whole process, where kill() queues its signal; either
  // is enough.
  return maskHasKill(status, "SigPnd") || maskHasKill(status, "ShdPnd");
}

bool isEnding(pid_t pid, const std::string& procRoot) {
  if (pid <= 0) return false;
  const std::string base = procRoot + "/" + std::to_string(pid);
  return endingFrom(readAll(base + "/stat"), readAll(base + "/status"));
}

}  // namespace work_lock
