// NSLog: the line's shape, %@ and printf conversions, the system log file, and
// whole lines under concurrent writers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "ScratchDevice.h"
#include "foundation/Description.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSLog.h"
#include "foundation/NSNumber.h"
#include "foundation/NSString.h"
#include "foundation/Process.h"
#include "foundation/core/DevicePath.h"

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Log, LineCarriesTimeStampProcessPidAndThread) {
  ScratchDevice device;
  fdn::setProcessName("host-sim");
  fdn::LogCapture log(false);
  NSLog("qd | path:%@", ns("/var/x.mp4").get());
  fdn::setProcessName(program_invocation_short_name);

  ASSERT_EQ(log.count(), 1u);
  std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} host-sim\[(\d+):(\d+)\] qd \| path:/var/x\.mp4)");
  std::smatch m;
  std::string line = log.lines()[0];
  ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
  EXPECT_EQ(std::stol(m[1]), static_cast<long>(::getpid()));
  EXPECT_EQ(std::stol(m[2]), static_cast<long>(::gettid()));
  EXPECT_EQ(log.texts()[0], "qd | path:/var/x.mp4");
}

TEST(Log, FormatsPrintfConversionsAndObjects) {
  ScratchDevice device;
  auto headers = NSDictionary::withStrings({{"Content-Length", "100"}});
  fdn::LogCapture log(false);
  NSLog("%@", ns("exporter Completed").get());
  NSLog("requestHeader:%@", static_cast<id>(nullptr));
  NSLog("%lld%%", 33LL);
  NSLog("%s=%d %.2f %@", "n", -7, 0.125, NSNumber::numberWithInt(42).get());
  NSLog("allHeaderFields:%@", headers.get());
  NSLog("qd | 开始下载视频");

  std::vector<std::string> expected = {
      "exporter Completed", "requestHeader:(null)", "33%", "n=-7 0.12 42",
      "allHeaderFields:" + describe(headers.get()), "qd | 开始下载视频"};
  EXPECT_EQ(log.texts(), expected);
  EXPECT_NE(log.texts()[4].find('\n'), std::string::npos) << "a dictionary spans lines";
}

TEST(Log, TimeStampIsTheDeviceZonesLocalTime) {
  const double instant = 1798450205.123;  // 2026-12-28 09:30:05.123 UTC
  struct Case {
    const char* zone;
    const char* stamp;
  } cases[] = {
      {"UTC", "2026-12-28 09:30:05.123"},
      {"Asia/Kathmandu", "2026-12-28 15:15:05.123"},
      {"America/Los_Angeles", "2026-12-28 01:30:05.123"},
  };
  for (const Case& c : cases) {
    auto zone = fdn::TimeZone::named(c.zone);
    ASSERT_TRUE(zone.ok()) << c.zone;
    EXPECT_EQ(fdn::formatLogLine(instant, *zone, "p", 1, 2, "t"), std::string(c.stamp) + " p[1:2] t")
        << c.zone;
  }
}

TEST(Log, AppendsToTheSystemLogFileCreatingItOnDemand) {
  ScratchDevice device;
  const std::string logFile = fdn::device::systemLogFile();
  ASSERT_FALSE(device.exists(logFile));
  {
    fdn::LogCapture quiet(false);
    NSLog("first %d", 1);
    NSLog("second %@", ns("line").get());
  }
  auto lines = splitLines(device.read(logFile));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("] first 1")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("] second line")) << lines[1];
}

// A tool whose device goes when it ends keeps no log file; what it echoes and
// what tests capture must still arrive.
TEST(Log, WithTheLogFileOffLinesStillReachCapturesAndNoFileAppears) {
  ScratchDevice device;
  fdn::setLogFileKept(false);
  fdn::setLogEcho(false);
  std::vector<std::string> captured;
  {
    fdn::LogCapture log(false);
    NSLog("captured %d", 1);
    captured = log.texts();
  }
  NSLog("heard by no one");
  fdn::setLogEcho(true);
  fdn::setLogFileKept(true);
  EXPECT_EQ(captured, std::vector<std::string>{"captured 1"});
  EXPECT_FALSE(device.exists(fdn::device::systemLogFile()));
  {
    fdn::LogCapture quiet(false);
    NSLog("kept again");
  }
  EXPECT_TRUE(device.read(fdn::device::systemLogFile()).ends_with("] kept again\n"));
}

TEST(Log, ConcurrentWritersNeverInterleaveLines) {
  ScratchDevice device;
  constexpr int kThreads = 8, kLines = 200;
  const std::string filler(300, 'x');
  fdn::LogCapture log(false);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) NSLog("writer %d line %d %s end", t, i, filler.c_str());
    });
  for (auto& w : writers) w.join();

  auto lines = splitLines(device.read(fdn::device::systemLogFile()));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::regex shape(R"(.*\] writer (\d) line (\d+) x{300} end)");
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line.substr(0, 80);
    int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++) << "one writer's lines keep their order";
  }
  EXPECT_EQ(log.count(), static_cast<size_t>(kThreads * kLines));
}

TEST(Log, UnwritableLogFileNeverFailsTheCaller) {
  ScratchDevice device;
  // A folder where the log file should be: opening it for writing fails.
  device.write(fdn::device::systemLogFile() + "/blocker", "");
  fdn::LogCapture log(false);
  NSLog("still %s", "logged");
  EXPECT_EQ(log.texts(), std::vector<std::string>{"still logged"});
}

}  // namespace
