// NSLog: the system's log lines.
//
//   NSLog("qd | path:%@", path.get());      // %@ takes a raw object pointer
//   NSLog("exporter Failed%@", error.get());
//
// The format has printf's conversions plus %@ (the object's description,
// "(null)" for nil); see foundation/core/Format.h. Each call writes one line
//
//   2026-12-28 09:30:05.123 host-sim[4242:4243] qd | path:/var/mobile/...
//
// (local time of the device's time zone to the millisecond, the process name,
// pid and thread id, then the text) to stderr and appends it to the device's
// system log file (fdn::device::systemLogFile(), created with its folders on
// demand). A text that spans several lines is written as it is, after one
// prefix. The text is written as fdn::withoutSecrets shows it: addresses
// without user, password, query and fragment, cookies and authorisation
// masked. Logging never fails the caller: a log file that cannot be written is
// reported once on stderr and skipped.
//
// Thread-safety: callable from any thread; each line is written whole, so lines
// of different threads never interleave, and captures see them in the order
// they were written.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/TimeZone.h"

void NSLog(const char* format, ...);
void NSLogv(const char* format, va_list args);

namespace fdn {

/// Collects the log lines written while it exists, for tests:
///
///   fdn::LogCapture log;
///   runTheDownload();
///   EXPECT_TRUE(log.contains("qd | path:"));
///
/// Captures nest; each one sees every line written in its lifetime, from every
/// thread. With echo off, lines no longer reach stderr (the log file still gets them).
class LogCapture {
 public:
  explicit LogCapture(bool echo = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// The text of each line (what follows the prefix), in order.
  std::vector<std::string> texts() const;
  /// Each line as written, without its final newline.
  std::vector<std::string> lines() const;
  /// Whether some line's text contains fragment.
  bool contains(std::string_view fragment) const;
  std::size_t count() const;

  /// Called by the logger, under its lock.
  void add(const std::string& line, std::size_t textStart);
  bool echo() const { return echo_; }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  std::vector<std::size_t> textStarts_;
  bool echo_;
};

/// Whether log lines are also written to stderr (on by default). A program
/// whose terminal belongs to a person (host-sim at its prompt, the command-line
/// tools) turns it off; the device's log file gets every line either way.
void setLogEcho(bool on);

/// Whether log lines are written to the device's log file (on by default). A
/// program whose device is its own and goes when it ends (the command-line
/// tools) turns it off; lines then reach only stderr, if echoed, and captures.
void setLogFileKept(bool on);

/// One log line, without its newline: the time stamp of secondsSince1970 in
/// zone, then "<process>[<pid>:<tid>] <text>".
std::string formatLogLine(double secondsSince1970, const TimeZone& zone, std::string_view process,
                          long pid, long tid, std::string_view text);

/// Writes text as one log line, the way NSLog does after formatting.
void logText(std::string_view text);

}  // namespace fdn
