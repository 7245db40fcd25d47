// The live device page in a real headless browser: host-sim serves the device,
// the browser long-presses the player, picks the download entry and a quality,
// waits for the album entry and plays it, and nothing reaches its console as
// an error. A second page sees the same device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "HeadlessBrowser.h"
#include "MediaMaker.h"
#include "ScratchHost.h"
#include "media_server/MediaServer.h"

namespace {

namespace fs = std::filesystem;
using browser_test::HeadlessBrowser;
using browser_test::Json;

std::string slurpFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string catalogFor(const std::string& base) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>videos</key><array><dict>
<key>id</key><string>clip</string><key>title</key><string>A clip</string>
<key>duration</key><real>2.0</real><key>player</key><string>ham</string>
<key>audio</key><array><dict><key>itag</key><integer>140</integer>
<key>url</key><string>)" + base + R"(clip-audio.m4a</string>
<key>mimeType</key><string>audio/mp4</string></dict></array>
<key>video</key><array><dict><key>itag</key><integer>133</integer>
<key>url</key><string>)" + base + R"(clip-240p.mp4</string>
<key>qualityLabel</key><string>240p</string><key>mimeType</key><string>video/mp4</string></dict></array>
</dict></array></dict></plist>
)";
}

class DevicePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (HeadlessBrowser::find().empty()) GTEST_SKIP() << "no chromium on PATH: the page is not tried in a browser";
    const fs::path dir = temp_.path();
    fs::create_directories(dir / "media");
    fs::create_directories(dir / "device");
    using namespace test_media;
    MediaRecipe video{Container::MP4, 2.0, VideoRecipe{}, std::nullopt};
    MediaRecipe audio{Container::M4A, 2.0, std::nullopt, AudioRecipe{}};
    ASSERT_TRUE(makeMedia((dir / "media/clip-240p.mp4").string(), video).ok());
    ASSERT_TRUE(makeMedia((dir / "media/clip-audio.m4a").string(), audio).ok());
    media_server::ServerOptions options;
    options.root = (dir / "media").string();
    auto started = media_server::MediaServer::start(std::move(options));
    ASSERT_TRUE(started.server) << started.error;
    server_ = std::move(started.server);
    std::ofstream(dir / "catalog.plist") << catalogFor(server_->url("/"));
    std::ofstream(dir / "script.txt") << "open clip\n";
    for (const char* key : {"Enabledvtr", "kEnableLocalDownload"}) {
      const std::string command = std::string("'") + DEFAULTS_TOOL + "' --device-root '" + (dir / "device").string() +
                                  "' write com.example.videohost " + key + " -bool YES >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    startHost();
  }

  void TearDown() override {
    if (host_ <= 0) return;
    ::kill(host_, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
      ended = ::waitpid(host_, &status, WNOHANG) == host_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
      ::kill(host_, SIGKILL);
      ::waitpid(host_, &status, 0);
      ADD_FAILURE() << "host-sim did not end on SIGTERM within 30 s";
      return;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "host-sim ended with " << status << "\n" << slurpFile(fs::path(temp_.path()) / "stderr");
  }

  void startHost() {
    const fs::path dir = temp_.path();
    const std::vector<std::string> args = {HOST_SIM, "--device-root", (dir / "device").string(), "--tweaks", TWEAK_DIR,
                                           "--catalog", (dir / "catalog.plist").string(), "--photos", "granted",
                                           "--script", (dir / "script.txt").string(), "--serve", "0"};
    const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
    host_ = ::fork();
    ASSERT_GE(host_, 0);
    if (host_ == 0) {
      if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
          !std::freopen(err.c_str(), "w", stderr))
        ::_exit(127);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(HOST_SIM, argv.data());
      ::_exit(127);
    }
    // The address is printed when the page is served (bounded: 60 s).
    const std::string mark = "device page at ";
    for (int i = 0; i < 1200 && address_.empty(); ++i) {
      const std::string text = slurpFile(out);
      if (size_t at = text.find(mark); at != std::string::npos && text.find('\n', at) != std::string::npos)
        address_ = text.substr(at + mark.size(), text.find('\n', at) - at - mark.size());
      else if (::waitpid(host_, nullptr, WNOHANG) == host_) break;
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(address_.empty()) << "no address from host-sim:\n" << slurpFile(out) << slurpFile(err);
    ASSERT_EQ(address_.rfind("http://127.0.0.1:", 0), 0u) << address_;
  }

  // Clicks the element `selector` names, in its middle, as a person does.
  void click(HeadlessBrowser& b, const std::string& tab, const std::string& selector) {
    std::string why;
    Json at = b.evaluate(tab, "(() => { const e = document.querySelector(" + Json(selector).dump() +
                                  "); e.scrollIntoView({block: 'center'}); const r = e.getBoundingClientRect();"
                                  " return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()",
                         why);
    ASSERT_TRUE(at.is_object()) << selector << ": " << why;
    ASSERT_TRUE(b.mouse(tab, "mouseMoved", at["x"], at["y"], why)) << why;
    ASSERT_TRUE(b.mouse(tab, "mousePressed", at["x"], at["y"], why)) << why;
    ASSERT_TRUE(b.mouse(tab, "mouseReleased", at["x"], at["y"], why)) << why;
  }

  static std::string target(const std::string& title) {
    return ".target[data-title=" + Json(title).dump() + "]";
  }

  host::testing::TempFolder temp_;
  std::unique_ptr<media_server::MediaServer> server_;
  pid_t host_ = -1;
  std::string address_;
};

TEST_F(DevicePageTest, ALongPressDownloadsAndTheAlbumPlaysTheVideo) {
  std::string why;
  auto browser = HeadlessBrowser::launch(why);
  ASSERT_TRUE(browser) << why;
  const std::string tab = browser->openPage(address_, why);
  ASSERT_FALSE(tab.empty()) << why;
  ASSERT_FALSE(browser->waitFor(tab, "document.getElementById('screen').dataset.version", why, 30).is_null()) << why;

  // Held on the player until the device recognises the press and shows its menu.
  Json at = browser->evaluate(tab, "(() => { const r = document.getElementById('screen-image').getBoundingClientRect();"
                                   " return {x: r.x + r.width / 2, y: r.y + r.height * 0.4}; })()", why);
  ASSERT_TRUE(at.is_object()) << why;
  ASSERT_TRUE(browser->mouse(tab, "mouseMoved", at["x"], at["y"], why)) << why;
  ASSERT_TRUE(browser->mouse(tab, "mousePressed", at["x"], at["y"], why)) << why;
  EXPECT_FALSE(browser->waitFor(tab, "document.querySelector('" + target("Download video") + "')", why, 20).is_null())
      << "no menu while the press is held: " << why;
  ASSERT_TRUE(browser->mouse(tab, "mouseReleased", at["x"], at["y"], why)) << why;

  // A second page sees the same device: the menu is on its screen too.
  const std::string second = browser->openPage(address_, why);
  ASSERT_FALSE(second.empty()) << why;
  EXPECT_FALSE(browser->waitFor(second, "document.querySelector('" + target("Download video") + "')", why, 30).is_null())
      << why;

  click(*browser, tab, target("Download video"));
  ASSERT_FALSE(browser->waitFor(tab, "document.querySelector('" + target("240p") + "')", why, 20).is_null()) << why;
  click(*browser, tab, target("240p"));

  ASSERT_FALSE(browser->waitFor(tab, "document.querySelector('#album li .play')", why, 120).is_null()) << why;
  EXPECT_FALSE(browser->waitFor(second, "document.querySelector('#album li .play')", why, 30).is_null()) << why;
  // A tab in the background does not load media: the first page comes to the front.
  ASSERT_FALSE(browser->call(tab, "Page.bringToFront", Json::object(), why).is_null()) << why;
  click(*browser, tab, "#album li .play");
  Json played = browser->waitFor(
      tab, "(() => { const v = document.querySelector('#album video'); return v && !v.error && v.currentTime > 0 ? v.duration : null; })()",
      why, 30);
  if (!played.is_number()) {
    std::string ignored;
    Json state = browser->evaluate(
        tab, "(() => { const v = document.querySelector('#album video'); return JSON.stringify(v ? {error: v.error &&"
             " v.error.code, message: v.error && v.error.message, ready: v.readyState, network: v.networkState,"
             " time: v.currentTime, page: document.getElementById('last-error').textContent} : 'no video'); })()",
        ignored);
    FAIL() << "the saved video does not play in the page: " << why << "\nits state: " << state.dump();
  }
  EXPECT_NEAR(played.get<double>(), 2.0, 0.2);

  const auto errors = browser->errors();
  EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << errors.front();
}

}  // namespace
