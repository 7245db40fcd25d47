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
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

struct TcpSocket {
  unsigned localPort = 0, remotePort = 0;
  std::string text;  ///< "127.0.0.1:41234 -> 127.0.0.1:8080 ESTABLISHED"
};

// The TCP sockets of this process by their descriptors' target ("socket:[inode]").
std::map<std::string, TcpSocket> tcpSockets() {
  static const char* kStates[] = {"?", "ESTABLISHED", "SYN_SENT", "SYN_RECV", "FIN_WAIT1", "FIN_WAIT2", "TIME_WAIT",
                                  "CLOSE", "CLOSE_WAIT", "LAST_ACK", "LISTEN", "CLOSING"};
  std::map<std::string, TcpSocket> byTarget;
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeouts, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeouts >> inode;
    if (local.size() != 13 || remote.size() != 13) continue;
    auto port = [](const std::string& hex) { return static_cast<unsigned>(std::stoul(hex.substr(9), nullptr, 16)); };
    auto endpoint = [&](const std::string& hex) {
      unsigned address = static_cast<unsigned>(std::stoul(hex.substr(0, 8), nullptr, 16));
      return std::to_string(address & 0xff) + "." + std::to_string((address >> 8) & 0xff) + "." +
             std::to_string((address >> 16) & 0xff) + "." + std::to_string(address >> 24) + ":" +
             std::to_string(port(hex));
    };
    unsigned code = static_cast<unsigned>(std::stoul(state, nullptr, 16));
    byTarget["socket:[" + inode + "]"] = {
        port(local), port(remote),
        endpoint(local) + " -> " + endpoint(remote) + " " + (code < std::size(kStates) ? kStates[code] : "?")};
  }
  return byTarget;
}

std::vector<std::string> descriptorTargets() {
  std::vector<std::string> targets;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code readError;
    std::string target = fs::read_symlink(it->path(), readError).string();
    targets.push_back(it->path().filename().string() + " -> " + (readError ? "?" : target));
  }
  return targets;
}

// What each open descriptor points at, for the message of a failed check.
std::string openFiles() {
  std::string out;
  auto sockets = tcpSockets();
  for (const std::string& line : descriptorTargets()) {
    out += "\n  " + line;
    if (auto tcp = sockets.find(line.substr(line.find("-> ") + 3)); tcp != sockets.end())
      out += " (tcp " + tcp->second.text + ")";
  }
  return out;
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Descriptors are counted in two kinds. Connections with the test's server
// (both ends live in this process) may stay open between roads: the shared
// session keeps the connection of its last length probe for reuse. Every other
// descriptor a road opens must be closed once it ends.
struct Figures {
  size_t fds, connections, threads, tmpFiles;
  long rssKiB;
};

Figures figures() {
  auto sockets = tcpSockets();
  unsigned serverPort = static_cast<unsigned>(world().server->port());
  size_t fds = 0, connections = 0;
  for (const std::string& line : descriptorTargets()) {
    auto tcp = sockets.find(line.substr(line.find("-> ") + 3));
    bool connection = tcp != sockets.end() && (tcp->second.remotePort == serverPort ||
                                               (tcp->second.localPort == serverPort && tcp->second.remotePort != 0));
    ++(connection ? connections : fds);
  }
  return {fds, connections, entriesIn("/proc/self/task"), entriesIn(fdn::toHost(fdn::device::tmpDir())),
          residentKiB()};
}

// The connections the shared session may keep for reuse: one per stream's
// length probe (audio, video), each seen from both ends. A road that leaves
// one more behind exceeds it within two roads.
constexpr size_t kKeptConnectionEnds = 2 * 2;

bool oneRoad(bool leaveTheScreen) {
  clearAlbum();
  Weak<NSObject> screen(openVideo("clip"));
  if (!longPressPlayer() || !pick("Download video") || !pick("240p")) return false;
  if (leaveTheScreen) openVideo("queued");
  bool ended = runUntil(runEnded, 60);
  // The confirmation overlay goes after a second; let it, so each road ends alike.
  runUntil([] { return false; }, 1.2);
  // The run lets its screen go as it winds down, a moment after it is seen to end;
  // a screen still held past a bounded wait is held for good.
  if (leaveTheScreen) {
    EXPECT_TRUE(runUntil([&] { return !screen.lock(); }, 10)) << "the screen left behind outlived its run";
  }
  return ended && takeAlert().empty() && albumFiles().size() == 1;
}

TEST(Soak, RoadsLeaveNoDescriptorThreadOrTemporaryFileBehind) {
  const char* env = std::getenv("SOAK_ROADS");
  int roads = env ? std::atoi(env) : 5;
  bool report = std::getenv("SOAK_REPORT") != nullptr;
  ASSERT_GE(roads, 3);
  // The host makes its home screen's posters at its start, in the temporary
  // folder, from the catalog's streams; on a busy machine they are still
  // being made when the first road begins. The roads start once they are done.
  ASSERT_TRUE(runUntil([] { return figures().tmpFiles == 0; }, 60)) << "the host's posters were never done";
  Figures first{};
  for (int road = 1; road <= roads; ++road) {
    ASSERT_TRUE(oneRoad(road % 5 == 0)) << "road " << road;
    Figures f = figures();
    if (report)
      std::printf("road %2d: fds %zu connections %zu threads %zu tmp %zu rss %ld KiB\n", road, f.fds, f.connections,
                  f.threads, f.tmpFiles, f.rssKiB);
    EXPECT_EQ(f.tmpFiles, 0u) << "road " << road << " left a temporary file";
    if (road == 2) first = f;  // the first road warms pools and caches up
    if (road > 2) {
      // Connections and threads of a finished road close a moment after it ends;
      // what stays past a bounded wait was left behind.
      runUntil([&] {
        f = figures();
        return f.fds <= first.fds && f.connections <= kKeptConnectionEnds && f.threads <= first.threads;
      }, 3);
      EXPECT_LE(f.fds, first.fds) << "road " << road << ", open:" << openFiles();
      EXPECT_LE(f.connections, kKeptConnectionEnds) << "road " << road << ", open:" << openFiles();
      EXPECT_LE(f.threads, first.threads) << "road " << road;
    }
  }
}

}  // namespace
}  // namespace fetchling_test
