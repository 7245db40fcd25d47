// Whole roads one after another in one host process: nothing per road may stay
// behind. Every fifth road leaves its screen as soon as the run starts, and the
// screen left behind must be gone once the run has ended. SOAK_ROADS sets how many
// (default 5); SOAK_REPORT=1 prints the figures of every road (bench/soak.sh runs
// 20 that way).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FetchlingHost.h"
#include "foundation/core/DevicePath.h"
#include "uikit/UIKit.h"

namespace fs = std::filesystem;

namespace fetchling_test {
namespace {

size_t entriesIn(const std::string& dir) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

// What each open descriptor points at, for the message of a failed check.
std::string openFiles() {
  std::string out;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code readError;
    auto target = fs::read_symlink(it->path(), readError);
    out += "\n  " + it->path().filename().string() + " -> " + (readError ? "?" : target.string());
  }
  return out;
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

struct Figures {
  size_t fds, threads, tmpFiles;
  long rssKiB;
};

Figures figures() {
  return {entriesIn("/proc/self/fd"), entriesIn("/proc/self/task"),
          entriesIn(fdn::toHost(fdn::device::tmpDir())), residentKiB()};
}

bool oneRoad(bool leaveTheScreen) {
  clearAlbum();
  Weak<NSObject> screen(openVideo("clip"));
  if (!longPressPlayer() || !pick("Download video") || !pick("240p")) return false;
  if (leaveTheScreen) openVideo("queued");
  bool ended = runUntil(runEnded, 60);
  EXPECT_TRUE(!leaveTheScreen || !screen.lock()) << "the screen left behind outlived its run";
  // The confirmation overlay goes after a second; let it, so each road ends alike.
  runUntil([] { return false; }, 1.2);
  return ended && takeAlert().empty() && albumFiles().size() == 1;
}

TEST(Soak, RoadsLeaveNoDescriptorThreadOrTemporaryFileBehind) {
  const char* env = std::getenv("SOAK_ROADS");
  int roads = env ? std::atoi(env) : 5;
  bool report = std::getenv("SOAK_REPORT") != nullptr;
  ASSERT_GE(roads, 3);
  Figures first{};
  for (int road = 1; road <= roads; ++road) {
    ASSERT_TRUE(oneRoad(road % 5 == 0)) << "road " << road;
    Figures f = figures();
    if (report)
      std::printf("road %2d: fds %zu threads %zu tmp %zu rss %ld KiB\n", road, f.fds, f.threads, f.tmpFiles,
                  f.rssKiB);
    EXPECT_EQ(f.tmpFiles, 0u) << "road " << road << " left a temporary file";
    if (road == 2) first = f;  // the first road warms pools and caches up
    if (road > 2) {
      // Connections and threads of a finished road close a moment after it ends;
      // what stays past a bounded wait was left behind.
      runUntil([&] {
        f = figures();
        return f.fds <= first.fds && f.threads <= first.threads;
      }, 3);
      EXPECT_LE(f.fds, first.fds) << "road " << road << ", open:" << openFiles();
      EXPECT_LE(f.threads, first.threads) << "road " << road;
    }
  }
}

}  // namespace
}  // namespace fetchling_test
