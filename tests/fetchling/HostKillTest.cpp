// The host killed for real (SIGKILL) while the video downloads, then started
// again on the same device: the same quality of the same video continues the
// video from what was written, and the run ends in the album with nothing of
// either run left in Documents. The addresses carry a user, a password and a
// signature: none of them reaches the state file, the logs or the device.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DownloaderManager/ByteRanges.h"
#include "DownloaderManager/LandedMarks.h"
#include "DownloaderManager/ResumeState.h"
#include "MediaMaker.h"
#include "SpawnLogged.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"
#include "media_server/MediaServer.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kScript =
    "open big\n"
    "long-press 195 300\n"
    "tap \"Download video\"\n"
    "tap \"360p\"\n"
    "wait-until album 120\n"
    "album\n"
    "quit\n";

// host-sim on `root` with `catalog` and the script, as a child process.
pid_t startHost(const fs::path& root, const fs::path& catalog, const fs::path& script, const fs::path& log) {
  return test_process::spawnLogged(HOST_SIM,
                                   {"--device-root", root.string(), "--catalog", catalog.string(), "--photos",
                                    "granted", "--script", script.string()},
                                   log.string());
}

class HostKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "www");
    makeMediaOrFail();
    media_server::ServerOptions options;
    options.root = (dir_ / "www").string();
    auto started = media_server::MediaServer::start(options);
    ASSERT_TRUE(started.server) << started.error;
    server_ = std::move(started.server);
    writeCatalog();
    test_files::writeFile(dir_ / "script.txt", kScript);
    fs::create_directories(root());
    for (const char* key : {"Enabledvtr", "kEnableLocalDownload"}) {
      std::string command = std::string("'") + DEFAULTS_TOOL + "' --device-root '" + root().string() +
                            "' write com.example.videohost " + key + " -bool YES >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
  void TearDown() override {
    if (host_ > 0) {
      ::kill(host_, SIGKILL);
      ::waitpid(host_, nullptr, 0);
    }
    server_.reset();
  }

  fs::path root() const { return dir_ / "device"; }
  fs::path documents() const { return root().string() + fdn::device::documentsDir(); }

  void makeMediaOrFail() {
    using namespace test_media;
    auto video = makeMedia((dir_ / "clip.mp4").string(), {Container::MP4, 3.0, VideoRecipe{}, std::nullopt});
    ASSERT_TRUE(video.ok()) << video.error().message;
    auto audio = makeMedia((dir_ / "www" / "audio.m4a").string(), {Container::M4A, 3.0, std::nullopt, AudioRecipe{}});
    ASSERT_TRUE(audio.ok()) << audio.error().message;
    // The clip followed by a "free" box, which players skip: two whole ranges
    // and a short last one.
    std::string clip = test_files::readFile(dir_ / "clip.mp4");
    ASSERT_FALSE(clip.empty());
    const std::size_t total = static_cast<std::size_t>(2 * qd::kRangeSize + 400'000);
    const std::size_t box = total - clip.size();
    std::string header = {static_cast<char>(box >> 24), static_cast<char>(box >> 16), static_cast<char>(box >> 8),
                          static_cast<char>(box), 'f', 'r', 'e', 'e'};
    test_files::writeFile(dir_ / "www" / "big.mp4", clip + header + std::string(box - header.size(), '\0'));
  }

  // Each start of the host gets its stream addresses signed anew.
  void writeCatalog(const std::string& signature = "FIRST") {
    std::string base = server_->url("/");
    base.insert(base.find("://") + 3, "alice:pw-TOPSECRET@");
    test_files::writeFile(dir_ / "catalog.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>videos</key><array><dict>
<key>id</key><string>big</string><key>title</key><string>Big clip</string>
<key>duration</key><real>3.0</real><key>player</key><string>ham</string>
<key>audio</key><array><dict><key>itag</key><integer>140</integer>
<key>url</key><string>)" + base + R"(audio.m4a?sig=TOPSECRET-)" + signature + R"(</string>
<key>mimeType</key><string>audio/mp4; codecs="mp4a.40.2"</string></dict></array>
<key>video</key><array><dict><key>itag</key><integer>134</integer>
<key>url</key><string>)" + base + R"(big.mp4?sig=TOPSECRET-)" + signature + R"(</string><key>qualityLabel</key><string>360p</string>
<key>mimeType</key><string>video/mp4; codecs="avc1"</string></dict></array>
</dict></array></dict></plist>
)");
  }

  std::optional<qd::ResumeState> videoState() const {
    return qd::decodeResumeState(test_files::readFile(documents() / "Ostrelle.mp4.resume")).state;
  }

  // What of the secrets of the addresses a text shows.
  static void expectNoSecret(const std::string& what, const std::string& text) {
    for (const char* secret : {"alice", "TOPSECRET"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << what << " shows " << secret << ":\n" << text;
    }
  }

  // Every file of the device but the media, and the host's own output.
  void expectNoSecretLeft() const {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root(), ec), end; !ec && it != end; it.increment(ec)) {
      std::string ext = it->path().extension().string();
      if (it->is_regular_file() && ext != ".mp4" && ext != ".m4a" && ext != ".MP4") {
        expectNoSecret(it->path().string(), test_files::readFile(it->path()));
      }
    }
    for (const char* log : {"first.log", "next.log"}) expectNoSecret(log, test_files::readFile(dir_ / log));
  }

  std::vector<std::string> documentsNow() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(documents(), ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test_files::TempFolder dir_{"host-kill"};
  std::unique_ptr<media_server::MediaServer> server_;
  pid_t host_ = -1;
};

TEST_F(HostKillTest, TheSameQualityAfterARestartContinuesTheVideo) {
  // The video's whole ranges fall silent after a million bytes and its short
  // last one comes whole: the host is surely killed with that range written
  // and the others begun.
  media_server::Fault silent = media_server::stall_after(1'000'000, std::chrono::seconds(120));
  silent.scope = media_server::FaultScope::Get;
  server_->set_fault("/big.mp4", silent);
  host_ = startHost(root(), dir_ / "catalog.plist", dir_ / "script.txt", dir_ / "first.log");
  ASSERT_GT(host_, 0);
  std::optional<qd::ResumeState> held;
  ASSERT_TRUE(NSRunLoop::main()->runUntil(
      [&] {
        held = videoState();
        return held && !held->written.empty();
      },
      120))
      << "the video never had a range written; host log:\n"
      << test_files::readFile(dir_ / "first.log") << "device log:\n"
      << test_files::readFile(root().string() + fdn::device::systemLogFile());
  ::kill(host_, SIGKILL);
  int status = 0;
  ::waitpid(host_, &status, 0);
  host_ = -1;
  ASSERT_TRUE(WIFSIGNALED(status));
  // What the state and the landed marks beside it name at the kill: the
  // next run asks for none of it.
  held = videoState();
  ASSERT_TRUE(held);
  const auto marks = qd::readLandedMarks((documents() / "Ostrelle.mp4").string(), held->identity.total);
  expectNoSecret("the video's state", test_files::readFile(documents() / "Ostrelle.mp4.resume"));
  expectNoSecretLeft();

  server_->clear_faults();
  std::set<std::uint64_t> earlier;
  for (const auto& r : server_->requests()) earlier.insert(r.connection);
  server_->reset_counters();

  writeCatalog("SECOND");
  host_ = startHost(root(), dir_ / "catalog.plist", dir_ / "script.txt", dir_ / "next.log");
  ASSERT_GT(host_, 0);
  ASSERT_TRUE(NSRunLoop::main()->runUntil([&] { return ::waitpid(host_, &status, WNOHANG) == host_; }, 180));
  host_ = -1;
  std::string log = test_files::readFile(dir_ / "next.log");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  EXPECT_NE(log.find("album: IMG_0001.MP4"), std::string::npos) << log;

  // The download's requests ask for the rest of a planned range; the
  // video's poster picture asks for its first megabytes, which is no range.
  const long long total = held->identity.total;
  auto endsARange = [&](long long last) {
    for (long long i = 0; i < qd::rangeCount(total); ++i)
      if (qd::rangeAt(total, i).last == last) return true;
    return false;
  };
  std::set<long long> asked, missing;
  for (const auto& r : server_->requests()) {
    long long first = 0, last = 0;
    if (!earlier.contains(r.connection) && r.method == "GET" && r.path == "/big.mp4" &&
        std::sscanf(r.range.c_str(), "bytes=%lld-%lld", &first, &last) == 2 && endsARange(last)) {
      asked.insert(first);
    }
  }
  for (long long i = 0; i < qd::rangeCount(total); ++i) missing.insert(qd::rangeAt(total, i).first);
  for (const auto& run : held->written) {
    for (std::size_t i = run.first; i <= run.last; ++i) missing.erase(qd::rangeAt(total, static_cast<long long>(i)).first);
  }
  std::map<std::size_t, long long> begun;
  for (const auto& part : held->partial) begun[part.index] = part.bytes;
  for (const auto& mark : marks) begun[mark.index] = std::max(begun[mark.index], mark.bytes);
  for (const auto& [index, bytes] : begun) {
    const auto range = qd::rangeAt(total, static_cast<long long>(index));
    if (!missing.erase(range.first)) continue;  // written
    if (bytes < range.last - range.first + 1) missing.insert(range.first + bytes);
  }
  EXPECT_EQ(asked, missing) << "the bytes the state and the marks named at the kill were asked again, or others left out";
  EXPECT_TRUE(documentsNow().empty()) << "Documents kept something of a run";
  expectNoSecretLeft();
}

}  // namespace
