// The device page's server in the host's own process: every action a request
// asks for runs on the main thread, bad requests get a clear refusal, and the
// event stream starts with the screen as it is.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "ScratchHost.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"
#include "sim/DevicePage.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIWindow.h"

namespace {

using host::sim::DevicePage;

class DevicePageServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fdn::device::createLayout(fdn::toHost("/")));
    window = make<UIWindow>();
    root = make<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto started = DevicePage::start(0);
    ASSERT_TRUE(started) << started.error().message;
    page = std::move(*started);
  }
  void TearDown() override {
    page.reset();
    if (root->presentedViewController()) root->dismissViewControllerAnimated(false, nullptr);
    window->setHidden(true);
  }

  // Runs `request` on a thread of its own, as a browser would, while the main
  // run loop turns; its reply (nil when there was none).
  std::optional<httplib::Response> request(const std::function<httplib::Result(httplib::Client&)>& send) {
    std::atomic<bool> done{false};
    std::optional<httplib::Response> result;
    std::thread client([&] {
      httplib::Client c("127.0.0.1", page->port());
      c.set_read_timeout(20);
      if (auto r = send(c)) result = *r;
      done = true;
      NSRunLoop::main()->perform([] {});
    });
    NSRunLoop::main()->runUntil([&] { return done.load(); }, 30);
    client.join();
    return result;
  }

  std::optional<httplib::Response> post(const std::string& path) {
    return request([&](httplib::Client& c) { return c.Post(path.c_str(), "", "text/plain"); });
  }

  Ref<UIWindow> window;
  Ref<UIViewController> root;
  std::unique_ptr<DevicePage> page;
};

TEST_F(DevicePageServer, APickRunsTheEntryOnTheMainThread) {
  std::atomic<int> picked{0};
  std::atomic<bool> onMain{false};
  auto sheet = UIAlertController::alertControllerWithTitle(nullptr, nullptr, UIAlertControllerStyleActionSheet);
  sheet->addAction(UIAlertAction::actionWithTitle(ns("Save video"), UIAlertActionStyleDefault,
                                                  block([&](UIAlertAction*) {
                                                    ++picked;
                                                    onMain = isMainThread();
                                                  }).get()));
  root->presentViewController(sheet, true, nullptr);
  auto r = post("/pick?kind=sheet&title=Save%20video");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(picked.load(), 1);
  EXPECT_TRUE(onMain.load());
  EXPECT_FALSE(root->presentedViewController());
}

struct Refusal {
  const char* path;
  int status;
  const char* says;
};

TEST_F(DevicePageServer, BadRequestsAreRefusedAndSayWhy) {
  const Refusal cases[] = {
      {"/touch?phase=sideways&x=1&y=2", 400, "phase must be"},
      {"/touch?phase=down&x=left&y=2", 400, "x and y must be numbers"},
      {"/touch?phase=down&x=1", 400, "x and y must be numbers"},
      {"/touch?phase=up&x=1&y=2", 409, "not on the screen"},
      {"/pick?kind=menu&title=OK", 400, "kind must be sheet or alert"},
      {"/pick?kind=sheet", 400, "needs the entry's title"},
      {"/pick?kind=sheet&title=OK", 409, "no alert or action sheet"},
  };
  for (const auto& c : cases) {
    auto r = post(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_NE(r->body.find(c.says), std::string::npos) << c.path << ": " << r->body;
  }
}

TEST_F(DevicePageServer, ARefusalShowsAnAddressInItWithoutItsSecrets) {
  auto sheet = UIAlertController::alertControllerWithTitle(nullptr, nullptr, UIAlertControllerStyleActionSheet);
  sheet->addAction(UIAlertAction::actionWithTitle(ns("Save video"), UIAlertActionStyleDefault, nullptr));
  root->presentViewController(sheet, true, nullptr);
  // The entry asked for: http://alice:pw-TOPSECRET@h/a.m4a?sig=TOPSECRET
  auto r = post("/pick?kind=sheet&title=http%3A%2F%2Falice%3Apw-TOPSECRET%40h%2Fa.m4a%3Fsig%3DTOPSECRET");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 409) << r->body;
  EXPECT_NE(r->body.find("http://h/a.m4a"), std::string::npos) << r->body;
  for (const char* secret : {"alice", "TOPSECRET"}) EXPECT_EQ(r->body.find(secret), std::string::npos) << r->body;
}

TEST_F(DevicePageServer, ServesThePageThePictureAndTheAlbumOnly) {
  const std::string album = fdn::toHost(fdn::device::photoAlbumDir());
  std::filesystem::create_directories(album);
  std::ofstream(album + "/IMG_0001.MP4") << "not really a video";
  std::ofstream(fdn::toHost("/secret.txt")) << "private";
  const std::pair<const char*, bool> cases[] = {
      {"/", true},
      {"/page.js", true},
      {"/screen.png", true},
      {"/album/IMG_0001.MP4", true},
      {"/album/IMG_0002.MP4", false},
      {"/album/..%2F..%2Fsecret.txt", false},
      {"/album/%2E%2E%2Fsecret.txt", false},
      {"/album/.hidden", false},
      {"/nothing-here", false},
  };
  for (auto [path, served] : cases) {
    auto r = request([&](httplib::Client& c) { return c.Get(path); });
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status == 200, served) << path << ": " << r->status;
    EXPECT_EQ(r->body.find("private"), std::string::npos) << path;
    if (std::string(path) == "/screen.png") {
      EXPECT_EQ(r->body.substr(1, 3), "PNG");
    }
    if (std::string(path) == "/album/IMG_0001.MP4") {
      EXPECT_EQ(r->body, "not really a video");
    }
  }
}

TEST_F(DevicePageServer, AnAlbumVideoIsServedByRangesForThePlayer) {
  const std::string album = fdn::toHost(fdn::device::photoAlbumDir());
  std::filesystem::create_directories(album);
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>('a' + i % 26);
  std::ofstream(album + "/IMG_0003.MP4", std::ios::binary) << bytes;
  struct RangeCase {
    const char* range;
    int status;
    std::string body;
  };
  const RangeCase cases[] = {
      {"bytes=0-", 206, bytes},
      {"bytes=70000-150000", 206, bytes.substr(70000, 80001)},
      {"bytes=-5", 206, bytes.substr(bytes.size() - 5)},
      {"bytes=200000-", 416, ""},
  };
  for (const auto& c : cases) {
    auto r = request([&](httplib::Client& cl) { return cl.Get("/album/IMG_0003.MP4", {{"Range", c.range}}); });
    ASSERT_TRUE(r) << c.range;
    EXPECT_EQ(r->status, c.status) << c.range;
    EXPECT_TRUE(r->body == c.body) << c.range << ": " << r->body.size() << " bytes";
  }
}

TEST_F(DevicePageServer, TheEventStreamStartsWithTheScreenAsItIs) {
  auto sheet = UIAlertController::alertControllerWithTitle(nullptr, nullptr, UIAlertControllerStyleActionSheet);
  sheet->addAction(UIAlertAction::actionWithTitle(ns("Keep"), UIAlertActionStyleDefault, nullptr));
  root->presentViewController(sheet, true, nullptr);
  // A page that starts now sees the sheet in its first frame.
  page.reset();
  auto started = DevicePage::start(0);
  ASSERT_TRUE(started) << started.error().message;
  page = std::move(*started);
  std::string received;
  request([&](httplib::Client& c) {
    return c.Get("/events", [&](const char* data, size_t n) {
      received.append(data, n);
      return received.find("\n\n") == std::string::npos;  // one event is enough
    });
  });
  EXPECT_EQ(received.rfind("event: screen\ndata: {\"version\":", 0), 0u) << received;
  EXPECT_NE(received.find("\"title\":\"Keep\""), std::string::npos) << received;
  EXPECT_NE(received.find("\"width\":390,\"height\":844"), std::string::npos) << received;
}

}  // namespace
