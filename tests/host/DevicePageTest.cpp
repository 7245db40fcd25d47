// The live device page in a real headless browser: host-sim serves the device,
// the browser long-presses the player, picks the download entry and a quality,
// waits for the album entry and plays it, and nothing reaches its console as
// an error. Several pages see the same device and each plays the album's
// video; a row of the home screen opens its watch screen and back returns;
// the pictures of the videos are on the screen; a page of another site, a
// foreign Host and a request without the session's secret change nothing; a
// second page server on the port in use is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <httplib.h>

#include "HeadlessBrowser.h"
#include "MediaMaker.h"
#include "ScratchHost.h"
#include "TestFiles.h"
#include "foundation/core/DevicePath.h"
#include "media_server/MediaServer.h"

namespace {

namespace fs = std::filesystem;
using browser_test::HeadlessBrowser;
using browser_test::Json;

std::string slurpFile(const fs::path& p) { return test_files::readFile(p); }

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
</dict><dict>
<key>id</key><string>wide</string><key>title</key><string>A wide one</string>
<key>duration</key><real>2.0</real><key>player</key><string>ham</string>
<key>audio</key><array><dict><key>itag</key><integer>140</integer>
<key>url</key><string>)" + base + R"(clip-audio.m4a</string>
<key>mimeType</key><string>audio/mp4</string></dict></array>
<key>video</key><array><dict><key>itag</key><integer>134</integer>
<key>url</key><string>)" + base + R"(wide-360p.mp4</string>
<key>qualityLabel</key><string>360p</string><key>mimeType</key><string>video/mp4</string></dict></array>
</dict></array></dict></plist>
)";
}

// Where the home screen's rows lie on the device (window points): the first
// row's middle, and each row's picture.
constexpr double kRowTop = 52, kRowHeight = 56;
double rowMiddle(int row) { return kRowTop + kRowHeight * row + kRowHeight / 2; }

// In the page: R(x, y, w, h) gives the screen picture's pixels (RGBA) of a
// rectangle in device points.
const char* kRegion =
    "const img = document.getElementById('screen-image');"
    "if (!img.complete || !img.naturalWidth) return null;"
    "const c = document.createElement('canvas'); c.width = img.naturalWidth; c.height = img.naturalHeight;"
    "const g = c.getContext('2d'); g.drawImage(img, 0, 0); const s = img.naturalWidth / 390;"
    "const R = (x, y, w, h) => g.getImageData(x * s, y * s, w * s, h * s).data;"
    "const spread = (d) => { let lo = 765, hi = 0; for (let i = 0; i < d.length; i += 4) {"
    "  const v = d[i] + d[i + 1] + d[i + 2]; lo = Math.min(lo, v); hi = Math.max(hi, v); } return hi - lo; };";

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
    ASSERT_TRUE(makeMedia((dir / "media/wide-360p.mp4").string(),
                          MediaRecipe{Container::MP4, 2.0, VideoRecipe{VideoCodec::H264, 640, 360}, std::nullopt})
                    .ok());
    std::ofstream(dir / "catalog.plist") << catalogFor(server_->url("/"));
    for (const char* key : {"Enabledvtr", "kEnableLocalDownload"}) {
      const std::string command = std::string("'") + DEFAULTS_TOOL + "' --device-root '" + (dir / "device").string() +
                                  "' write com.example.videohost " + key + " -bool YES >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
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

  // host-sim serving the page with `script` as its steps, and the album's
  // video already there when `albumVideo`.
  void startHost(const std::string& script, bool albumVideo = false) {
    const fs::path dir = temp_.path();
    std::ofstream(dir / "script.txt") << script;
    if (albumVideo) {
      const fs::path album = dir / "device" / fs::path(fdn::device::photoAlbumDir()).relative_path();
      fs::create_directories(album);
      fs::copy_file(dir / "media/clip-240p.mp4", album / "IMG_0001.MP4");
    }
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
    port_ = std::stoi(address_.substr(17));
    const size_t token = address_.find("?token=");
    ASSERT_NE(token, std::string::npos) << address_;
    cookie_ = "device-page-" + std::to_string(port_) + "=" + address_.substr(token + 7);
  }

  // A tab on the page, showing the device.
  std::string openTab(HeadlessBrowser& b) {
    std::string why;
    const std::string tab = b.openPage(address_, why);
    EXPECT_FALSE(tab.empty()) << why;
    EXPECT_FALSE(b.waitFor(tab, "document.getElementById('screen').dataset.version", why, 60).is_null()) << why;
    return tab;
  }

  // A click on the device's screen at a window point, as a person clicks.
  void tapDevice(HeadlessBrowser& b, const std::string& tab, double x, double y) {
    std::string why;
    Json at = b.evaluate(tab, "(() => { const r = document.getElementById('screen-image').getBoundingClientRect();"
                              " return {x: r.x + " + std::to_string(x) + " * r.width / 390, y: r.y + " +
                                  std::to_string(y) + " * r.height / 844}; })()",
                         why);
    ASSERT_TRUE(at.is_object()) << why;
    ASSERT_TRUE(b.mouse(tab, "mouseMoved", at["x"], at["y"], why)) << why;
    ASSERT_TRUE(b.mouse(tab, "mousePressed", at["x"], at["y"], why)) << why;
    ASSERT_TRUE(b.mouse(tab, "mouseReleased", at["x"], at["y"], why)) << why;
  }

  // Whether the tab comes to show a screen whose text holds `text`, within `seconds`.
  bool shows(HeadlessBrowser& b, const std::string& tab, const std::string& text, double seconds, std::string& why) {
    return !b.waitFor(tab, "document.getElementById('screen-image').alt.includes(" + Json(text).dump() + ")", why,
                      seconds)
                .is_null();
  }

  // A request sent as a program on the machine sends it, with `headers` as given.
  httplib::Result send(const std::string& method, const std::string& path, const httplib::Headers& headers) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30);
    if (method == "POST") return c.Post(path.c_str(), headers, "", "text/plain");
    return c.Get(path.c_str(), headers);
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

  // What the page shows and what host-sim said so far, for a failure's message.
  std::string whereItStands(HeadlessBrowser& b, const std::string& tab) {
    std::string ignored;
    Json shown = b.evaluate(tab, "document.getElementById('screen-image').alt + ' | last error: ' +"
                                 " document.getElementById('last-error').textContent", ignored, 10);
    const auto tail = [](const std::string& text) { return text.size() > 6000 ? text.substr(text.size() - 6000) : text; };
    const fs::path dir = temp_.path();
    return "\nthe page shows: " + (shown.is_string() ? shown.get<std::string>() : "(no answer: " + ignored + ")") +
           "\nhost-sim's output, its end:\n" + tail(slurpFile(dir / "stdout")) + "\nhost-sim's errors, their end:\n" +
           tail(slurpFile(dir / "stderr"));
  }

  static std::string target(const std::string& title) {
    return ".target[data-title=" + Json(title).dump() + "]";
  }

  host::testing::TempFolder temp_;
  std::unique_ptr<media_server::MediaServer> server_;
  pid_t host_ = -1;
  std::string address_;
  int port_ = 0;
  std::string cookie_;  // the page's secret, as its own browser sends it
};

TEST_F(DevicePageTest, ALongPressDownloadsAndTheAlbumPlaysTheVideo) {
  startHost("open clip\n");
  std::string why;
  auto browser = HeadlessBrowser::launch(why);
  ASSERT_TRUE(browser) << why;
  const std::string tab = browser->openPage(address_, why);
  ASSERT_FALSE(tab.empty()) << why;
  ASSERT_FALSE(browser->waitFor(tab, "document.getElementById('screen').dataset.version", why, 30).is_null()) << why;
  // The first picture can be the home screen still: the press waits for the player, as a person's does.
  ASSERT_TRUE(shows(*browser, tab, "> A clip", 60, why)) << "the video did not open: " << why;

  // Held on the player until the device recognises the press and shows its menu.
  Json at = browser->evaluate(tab, "(() => { const r = document.getElementById('screen-image').getBoundingClientRect();"
                                   " return {x: r.x + r.width / 2, y: r.y + r.height * 0.4}; })()", why);
  ASSERT_TRUE(at.is_object()) << why;
  ASSERT_TRUE(browser->mouse(tab, "mouseMoved", at["x"], at["y"], why)) << why;
  ASSERT_TRUE(browser->mouse(tab, "mousePressed", at["x"], at["y"], why)) << why;
  EXPECT_FALSE(browser->waitFor(tab, "document.querySelector('" + target("Download video") + "')", why, 20).is_null())
      << "no menu while the press is held: " << why << whereItStands(*browser, tab);
  ASSERT_TRUE(browser->mouse(tab, "mouseReleased", at["x"], at["y"], why)) << why;

  // A second page sees the same device: the menu is on its screen too.
  const std::string second = browser->openPage(address_, why);
  ASSERT_FALSE(second.empty()) << why;
  EXPECT_FALSE(browser->waitFor(second, "document.querySelector('" + target("Download video") + "')", why, 30).is_null())
      << why;

  click(*browser, tab, target("Download video"));
  ASSERT_FALSE(browser->waitFor(tab, "document.querySelector('" + target("240p") + "')", why, 20).is_null())
      << why << whereItStands(*browser, tab);
  click(*browser, tab, target("240p"));

  // Downloading, merging and saving, which a sanitizer on a busy machine makes slow.
  ASSERT_FALSE(browser->waitFor(tab, "document.querySelector('#album li .play')", why, 300).is_null())
      << why << whereItStands(*browser, tab);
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

// The album's video plays in a page: brought to the front (a tab in the
// background loads no media), Play clicked, its time moving.
void playsTheAlbumVideo(HeadlessBrowser& b, const std::string& tab, const std::function<void(const std::string&)>& click) {
  std::string why;
  ASSERT_FALSE(b.waitFor(tab, "document.querySelector('#album li .play')", why, 60).is_null()) << why;
  ASSERT_FALSE(b.call(tab, "Page.bringToFront", Json::object(), why).is_null()) << why;
  click("#album li .play");
  Json played = b.waitFor(
      tab, "(() => { const v = document.querySelector('#album video'); return v && !v.error && v.currentTime > 0; })()",
      why, 60);
  EXPECT_FALSE(played.is_null()) << "the album's video does not play in this page: " << why;
}

TEST_F(DevicePageTest, FourPagesEachSeeEveryChangeAndPlayTheAlbumsVideo) {
  startHost("# the home screen\n", true);
  std::string why;
  auto browser = HeadlessBrowser::launch(why);
  ASSERT_TRUE(browser) << why;
  std::vector<std::string> tabs;
  for (int i = 0; i < 4; ++i) tabs.push_back(openTab(*browser));
  for (const auto& tab : tabs) ASSERT_FALSE(tab.empty());
  // A change made in one page shows in every page.
  ASSERT_FALSE(browser->call(tabs[0], "Page.bringToFront", Json::object(), why).is_null()) << why;
  tapDevice(*browser, tabs[0], 195, rowMiddle(0));
  for (size_t i = 0; i < tabs.size(); ++i)
    EXPECT_TRUE(shows(*browser, tabs[i], "> A clip", 60, why)) << "page " << i + 1 << ": " << why;
  for (size_t i = 0; i < tabs.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    playsTheAlbumVideo(*browser, tabs[i], [&](const std::string& selector) { click(*browser, tabs[i], selector); });
  }
  const auto errors = browser->errors();
  EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << errors.front();
}

// A picture that does not load (a busy device, a cut connection) keeps
// nothing else from the page: the album shows at once, and the picture when
// it loads again, though the screen has not changed since.
TEST_F(DevicePageTest, APictureThatFailsToLoadIsAskedForAgainAndTheAlbumShowsMeanwhile) {
  startHost("# the home screen\n", true);
  std::string why;
  auto browser = HeadlessBrowser::launch(why);
  ASSERT_TRUE(browser) << why;
  const std::string tab = openTab(*browser);
  ASSERT_FALSE(tab.empty());
  ASSERT_FALSE(browser->call(tab, "Network.enable", Json::object(), why).is_null()) << why;
  ASSERT_FALSE(browser->call(tab, "Network.setBlockedURLs", {{"urls", {"*screen.png*"}}}, why).is_null()) << why;
  ASSERT_FALSE(browser->call(tab, "Page.reload", Json::object(), why).is_null()) << why;

  EXPECT_FALSE(browser->waitFor(tab, "document.querySelector('#album li .play')", why, 60).is_null())
      << "the album waits for a picture that does not load: " << why;
  EXPECT_TRUE(browser->evaluate(tab, "document.getElementById('screen').dataset.version || null", why).is_null())
      << "a picture showed although none could load";

  ASSERT_FALSE(browser->call(tab, "Network.setBlockedURLs", {{"urls", Json::array()}}, why).is_null()) << why;
  EXPECT_FALSE(browser->waitFor(tab, "document.getElementById('screen').dataset.version", why, 60).is_null())
      << "the picture was not asked for again: " << why;
  EXPECT_TRUE(shows(*browser, tab, "| Host", 10, why)) << why;
}

TEST_F(DevicePageTest, ARowOpensItsWatchScreenWithThePictureAndBackReturnsHome) {
  startHost("# the home screen\n");
  std::string why;
  auto browser = HeadlessBrowser::launch(why);
  ASSERT_TRUE(browser) << why;
  const std::string tab = openTab(*browser);
  ASSERT_FALSE(tab.empty());
  // Each row shows its video's picture, and the two videos' pictures differ.
  const std::string rows = std::string("(() => {") + kRegion +
                           "const a = R(16, 56, 80, 48), b = R(16, 112, 80, 48); let diff = 0;"
                           "for (let i = 0; i < a.length; ++i) diff += Math.abs(a[i] - b[i]);"
                           "return spread(a) > 90 && spread(b) > 90 && diff / a.length > 8; })()";
  EXPECT_FALSE(browser->waitFor(tab, rows, why, 60).is_null()) << "no pictures of the videos in their rows: " << why;

  tapDevice(*browser, tab, 195, rowMiddle(0));
  ASSERT_TRUE(shows(*browser, tab, "> A clip", 30, why)) << "a tap on the row did not open its video: " << why;
  EXPECT_TRUE(shows(*browser, tab, "[Back]", 5, why)) << why;
  // The player shows the video's picture, not a black box.
  const std::string player = std::string("(() => {") + kRegion +
                             "const d = R(0, 190, 390, 219); let lit = 0;"
                             "for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) ++lit;"
                             "return spread(d) > 90 && lit / (d.length / 4) > 0.5; })()";
  EXPECT_FALSE(browser->waitFor(tab, player, why, 60).is_null()) << "the player's area is blank: " << why;

  tapDevice(*browser, tab, 44, 24);  // the watch screen's Back
  EXPECT_TRUE(shows(*browser, tab, "| Host", 30, why)) << "back did not return to the home screen: " << why;
  const auto errors = browser->errors();
  EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << errors.front();
}

struct StrangerRequest {
  const char* who;
  const char* method;
  std::string path;
  httplib::Headers headers;
};

TEST_F(DevicePageTest, StrangersAreRefusedAndNothingHappensOnTheDevice) {
  startHost("# the home screen\n");
  std::string why;
  auto browser = HeadlessBrowser::launch(why);
  ASSERT_TRUE(browser) << why;
  const std::string tab = openTab(*browser);
  ASSERT_FALSE(tab.empty());
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  const std::string tapAt = "/touch?x=195&y=" + std::to_string(rowMiddle(0)) + "&phase=";

  // A page of another site in the same browser (the media server's origin)
  // sends the taps a script of it can send: its cookies go with them.
  const std::string other = browser->openPage(server_->url("/nothing-here"), why);
  ASSERT_FALSE(other.empty()) << why;
  Json sent = browser->evaluate(
      other, "(async () => { for (const phase of ['down', 'up']) await fetch(" + Json(own + tapAt).dump() +
                 " + phase, {method: 'POST', mode: 'no-cors', credentials: 'include'}); return true; })()",
      why);
  EXPECT_TRUE(sent.is_boolean()) << why;

  // Programs on the machine: a rebound name, a foreign Origin, no secret.
  const StrangerRequest strangers[] = {
      {"a rebound name", "POST", tapAt, {{"Host", "evil.example:" + std::to_string(port_)}, {"Origin", "http://evil.example:" + std::to_string(port_)}, {"Cookie", cookie_}}},
      {"another site's Origin", "POST", tapAt, {{"Origin", "http://evil.example"}, {"Cookie", cookie_}}},
      {"no secret", "POST", tapAt, {{"Origin", own}}},
      {"the screen through a rebound name", "GET", "/screen.png", {{"Host", "evil.example:" + std::to_string(port_)}, {"Cookie", cookie_}}},
      {"the album without the secret", "GET", "/album/IMG_0001.MP4", {}},
  };
  for (const auto& s : strangers) {
    for (const char* phase : {"down", "up"}) {
      const std::string path = s.method == std::string("POST") ? s.path + phase : s.path;
      auto r = send(s.method, path, s.headers);
      ASSERT_TRUE(r) << s.who;
      EXPECT_EQ(r->status, 403) << s.who;
      EXPECT_FALSE(r->body.empty()) << s.who << ": a refusal that does not say why";
    }
  }
  // Nothing happened: the device's latest frame (what an event stream starts
  // with; an action's change is in it before the action is answered) is still
  // the home screen. The page's own tap then opens the video, so the check
  // could have seen it.
  std::string first;
  httplib::Client events("127.0.0.1", port_);
  events.set_read_timeout(30);
  events.Get("/events", {{"Cookie", cookie_}}, [&](const char* data, size_t n) {
    first.append(data, n);
    return first.find("\n\n") == std::string::npos;
  });
  EXPECT_NE(first.find("| Host"), std::string::npos) << first.substr(0, 300);
  EXPECT_EQ(first.find("> A clip"), std::string::npos) << "a stranger's tap opened the video";
  ASSERT_FALSE(browser->call(tab, "Page.bringToFront", Json::object(), why).is_null()) << why;
  tapDevice(*browser, tab, 195, rowMiddle(0));
  EXPECT_TRUE(shows(*browser, tab, "> A clip", 30, why)) << why;

  // The secret is in the address host-sim printed, and nowhere else.
  const std::string secret = cookie_.substr(cookie_.find('=') + 1);
  const fs::path dir = temp_.path();
  EXPECT_EQ(slurpFile(dir / "stderr").find(secret), std::string::npos) << "the secret is on standard error";
  EXPECT_EQ(slurpFile(dir / "device/var/log/syslog").find(secret), std::string::npos) << "the secret is in the log";
}

TEST_F(DevicePageTest, ASecondPageServerOnThePortInUseFails) {
  startHost("# the home screen\n");
  const fs::path dir = temp_.path();
  const std::string command = std::string("'") + HOST_SIM + "' --device-root '" + (dir / "second-device").string() +
                              "' --tweaks '" + TWEAK_DIR + "' --script - --serve " + std::to_string(port_) +
                              " </dev/null >'" + (dir / "second.out").string() + "' 2>'" + (dir / "second.err").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(slurpFile(dir / "second.err"), "host-sim: --serve: 127.0.0.1:" + std::to_string(port_) + " is in use\n");
  // The first one still answers its page alone.
  auto r = send("GET", "/screen.png", {{"Cookie", cookie_}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

}  // namespace
