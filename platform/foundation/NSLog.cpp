#include "foundation/NSLog.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "foundation/Description.h"
#include "foundation/DeviceSettings.h"
#include "foundation/LogRedaction.h"
#include "foundation/Process.h"
#include "foundation/core/DateFormat.h"
#include "foundation/core/DevicePath.h"
#include "foundation/core/Files.h"
#include "foundation/core/Format.h"

namespace fdn {
namespace {

// The one place log lines leave the process; its lock orders them.
struct LogSink {
  std::mutex lock;
  std::vector<LogCapture*> captures;
  std::string filePath;  ///< Host path `fd` is open on.
  int fd = -1;
  std::string failedPath;  ///< Host path whose failure was already reported.
  bool echo = true;        ///< Whether lines go to stderr too.
  bool keepFile = true;    ///< Whether lines go to the device's log file.
};

LogSink& sink() {
  static LogSink* s = new LogSink;  // never destroyed: logging at exit still works
  return *s;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void reportFileFailure(LogSink& s, const std::string& path, const std::string& why) {
  if (s.failedPath == path) return;
  s.failedPath = path;
  std::string message = "NSLog: cannot write the system log file " + path + ": " + why + "\n";
  writeAll(STDERR_FILENO, message);
}

// The log file's descriptor for the current device root, or -1.
int logFileLocked(LogSink& s) {
  std::string path = toHost(device::systemLogFile());
  if (s.fd >= 0 && s.filePath == path) return s.fd;
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.filePath = path;
  std::string folder = path.substr(0, path.find_last_of('/'));
  if (!folder.empty()) {
    if (auto made = makeDirectories(folder); !made) {
      reportFileFailure(s, path, made.error().message);
      return -1;
    }
  }
  s.fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (s.fd < 0) reportFileFailure(s, path, std::strerror(errno));
  return s.fd;
}

double nowSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

std::string formatLogLine(double secondsSince1970, const TimeZone& zone, std::string_view process,
                          long pid, long tid, std::string_view text) {
  std::string line = formatDate(secondsSince1970, "yyyy-MM-dd HH:mm:ss.SSS", zone);
  line += ' ';
  line += process;
  line += '[' + std::to_string(pid) + ':' + std::to_string(tid) + "] ";
  line += text;
  return line;
}

// Whether a line written now would reach anyone; a line nobody receives is not
// even formatted, since the first time stamp of a process loads the zone and
// calendar data.
bool anyoneListens() {
  auto& s = sink();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.echo || s.keepFile || !s.captures.empty();
}

void logText(std::string_view raw) {
  if (!anyoneListens()) return;
  // Every line leaves through here, so no address or header secret reaches a
  // terminal, a capture or the device's log file.
  const std::string safe = withoutSecrets(raw);
  std::string_view text = safe;
  std::string line = formatLogLine(nowSeconds(), DeviceSettings::timeZone(), processName(),
                                   static_cast<long>(::getpid()), static_cast<long>(::gettid()), text);
  std::size_t textStart = line.size() - text.size();
  std::string out = line;
  if (out.empty() || out.back() != '\n') out += '\n';
  if (!line.empty() && line.back() == '\n') line.pop_back();

  auto& s = sink();
  std::lock_guard<std::mutex> hold(s.lock);
  bool echo = s.echo;
  for (LogCapture* c : s.captures) {
    c->add(line, textStart);
    echo = echo && c->echo();
  }
  if (echo) writeAll(STDERR_FILENO, out);
  if (!s.keepFile) return;
  if (int fd = logFileLocked(s); fd >= 0) writeAll(fd, out);
}

void setLogEcho(bool on) {
  auto& s = sink();
  std::lock_guard<std::mutex> hold(s.lock);
  s.echo = on;
}

void setLogFileKept(bool on) {
  auto& s = sink();
  std::lock_guard<std::mutex> hold(s.lock);
  s.keepFile = on;
}

LogCapture::LogCapture(bool echo) : echo_(echo) {
  auto& s = sink();
  std::lock_guard<std::mutex> hold(s.lock);
  s.captures.push_back(this);
}

LogCapture::~LogCapture() {
  auto& s = sink();
  std::lock_guard<std::mutex> hold(s.lock);
  s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

void LogCapture::add(const std::string& line, std::size_t textStart) {
  std::lock_guard<std::mutex> hold(lock_);
  lines_.push_back(line);
  textStarts_.push_back(std::min(textStart, line.size()));
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lines_;
}

std::vector<std::string> LogCapture::texts() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines_.size(); ++i) out.push_back(lines_[i].substr(textStarts_[i]));
  return out;
}

bool LogCapture::contains(std::string_view fragment) const {
  for (const std::string& t : texts())
    if (t.find(fragment) != std::string::npos) return true;
  return false;
}

std::size_t LogCapture::count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lines_.size();
}

}  // namespace fdn

void NSLogv(const char* format, va_list args) {
  if (!format) return;
  std::string text = fdn::formatv(format, args, [](void* object) {
    return describe(static_cast<id>(object));
  });
  fdn::logText(text);
}

void NSLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSLogv(format, args);
  va_end(args);
}
