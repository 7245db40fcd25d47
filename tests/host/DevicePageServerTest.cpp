// The device page's server in the host's own process: every action a request
// asks for runs on the main thread, bad requests get a clear refusal, only the
// page's own user is answered, requests are bounded, and the event stream
// starts with the screen as it is.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "RawConnection.h"
#include "Recorders.h"
#include "ScratchHost.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"
#include "sim/DevicePage.h"
#include "sim/MainThreadAction.h"
#include "hud/HUDView.h"
#include "uikit/UIAlertController.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIWindow.h"

namespace {

using host::sim::DevicePage;

// The fixture runs a real server on a port chosen at start, with a window on screen for its
// actions to work on. A test usually presents a sheet, sends a request through request() or
// post(), and checks the status, the reply's text and what changed on the device. Requests go out
// from a second thread while the main thread turns its run loop, because the server hands actions
// to the main thread and waits for them. Tests that need a stalled main thread or a half-sent
// request use a plain thread and a raw connection instead.
class DevicePageServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device's folders come first, and the window is key and visible before the server starts,
    // so the page has a screen to describe from its first moment.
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
    // The server goes first, so that no request can reach the window while it is being taken down.
    // The sheet is dismissed next, so it does not carry over into the following test.
    page.reset();
    if (root->presentedViewController()) root->dismissViewControllerAnimated(false, nullptr);
    window->setHidden(true);
  }

  // Runs `request` on a thread of its own, as a browser would, while the main
  // run loop turns; its reply (nil when there was none). The client carries
  // what the page's own user sends: the secret's cookie and the page's Origin.
  std::optional<httplib::Response> request(const std::function<httplib::Result(httplib::Client&)>& send,
                                           httplib::Headers headers = {}) {
    // An empty list means the page's own user. A test that wants to send no cookie must therefore
    // pass at least one header, such as the meaningless X-None.
    if (headers.empty()) headers = ownHeaders();
    std::atomic<bool> done{false};
    std::optional<httplib::Response> result;
    // Sending from the main thread would deadlock: it would block on a reply that needs the main
    // run loop to turn.
    std::thread client([&] {
      httplib::Client c("127.0.0.1", page->port());
      c.set_default_headers(headers);
      // This is shorter than the 30 seconds the main loop waits below, so a silent server normally
      // ends as a missing reply before that wait runs out.
      c.set_read_timeout(20);
      if (auto r = send(c)) result = *r;
      // The flag is set only after the result is stored. The empty block then wakes the main loop,
      // which would otherwise not look at its condition until something else happened.
      done = true;
      NSRunLoop::main()->perform([] {});
    });
    NSRunLoop::main()->runUntil([&] { return done.load(); }, 30);
    // The thread uses this function's locals by reference, so it must end before they go away,
    // even when the wait above timed out.
    client.join();
    return result;
  }

  httplib::Headers ownHeaders() const {
    return {{"Cookie", page->cookie()}, {"Origin", "http://127.0.0.1:" + std::to_string(page->port())}};
  }

  std::optional<httplib::Response> post(const std::string& path, httplib::Headers headers = {}) {
    // The body is empty because the actions take their parameters from the query.
    return request([&](httplib::Client& c) { return c.Post(path.c_str(), "", "text/plain"); }, std::move(headers));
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
  // The sheet must be up before the request, since a pick is looked up by title in what is
  // presented at that moment.
  root->presentViewController(sheet, true, nullptr);
  auto r = post("/pick?kind=sheet&title=Save%20video");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(picked.load(), 1);
  EXPECT_TRUE(onMain.load());
  // A pick also closes the sheet, as a finger's tap on the entry would.
  EXPECT_FALSE(root->presentedViewController());
}

// The sheet's one entry counts its picks, so that a refused request can be
// shown to have done nothing.
class PickCounter {
 public:
  // The entry's block keeps a bare `this`, so the counter must stay alive and in place for as long
  // as its entry can be picked.
  explicit PickCounter(UIViewController* root) {
    auto sheet = UIAlertController::alertControllerWithTitle(nullptr, nullptr, UIAlertControllerStyleActionSheet);
    sheet->addAction(UIAlertAction::actionWithTitle(ns("Save video"), UIAlertActionStyleDefault,
                                                    block([this](UIAlertAction*) { ++picks; }).get()));
    root->presentViewController(sheet, true, nullptr);
  }
  std::atomic<int> picks{0};
};

// `says` is a fragment the refusal must contain, which proves that the intended check refused the
// request and not some other one.
struct Stranger {
  const char* who;
  std::vector<std::pair<std::string, std::string>> headers;  // beside the page's own, which these replace
  std::string says;
};

TEST_F(DevicePageServer, OnlyThePagesOwnUserActsOnTheDevice) {
  PickCounter counter(root);
  const std::string port = std::to_string(page->port()), cookie = page->cookie();
  const std::string own = "http://127.0.0.1:" + port;
  // Each stranger gets one thing wrong and the rest right, so each check is tested alone. The
  // rebound name sends a Host and an Origin that agree with each other, so comparing the two is
  // not enough and the Host must be a local name. The last one sends the right secret under the
  // cookie name of port 1, since cookies are shared between the ports of a host and the name is
  // what tells them apart.
  const Stranger strangers[] = {
      {"a site in another tab", {{"Cookie", cookie}, {"Origin", "http://evil.example"}}, "not from another site"},
      {"a site on another port", {{"Cookie", cookie}, {"Origin", "http://127.0.0.1:1"}}, "not from another site"},
      {"a rebound name", {{"Cookie", cookie}, {"Origin", "http://evil.example:" + port}, {"Host", "evil.example:" + port}},
       "answers only at 127.0.0.1:" + port},
      {"a program without an Origin", {{"Cookie", cookie}}, "has no Origin"},
      {"a program without the secret", {{"Origin", own}}, "needs this session's secret"},
      {"a program with another secret", {{"Origin", own}, {"Cookie", "device-page-" + port + "=" + std::string(64, '0')}},
       "needs this session's secret"},
      {"the page's own cookie of another port", {{"Origin", own}, {"Cookie", "device-page-1=" + cookie.substr(cookie.find('=') + 1)}},
       "needs this session's secret"},
  };
  for (const auto& s : strangers) {
    httplib::Headers headers(s.headers.begin(), s.headers.end());
    auto r = post("/pick?kind=sheet&title=Save%20video", headers);
    ASSERT_TRUE(r) << s.who;
    EXPECT_EQ(r->status, 403) << s.who;
    EXPECT_NE(r->body.find(s.says), std::string::npos) << s.who << ": " << r->body;
  }
  // A pick queued by a refused request would run only when the loop turns, so the loop is drained
  // before counting. The limit of 100 turns keeps a loop that is never idle from hanging the test.
  for (int i = 0; i < 100 && NSRunLoop::main()->runOnce(0); ++i) {
  }
  EXPECT_EQ(counter.picks.load(), 0) << "a refused request picked the entry";
  // Reading is guarded like acting: first the cookie is right and the Host foreign, then the Host
  // is right and the cookie missing. The refusal must be 403 for the album path too, whether or
  // not that video exists.
  for (const char* path : {"/screen.png", "/events", "/", "/album/IMG_0001.MP4"}) {
    auto foreign = request([&](httplib::Client& c) { return c.Get(path); }, {{"Host", "evil.example:" + port}, {"Cookie", cookie}});
    ASSERT_TRUE(foreign) << path;
    EXPECT_EQ(foreign->status, 403) << path << " read through a foreign Host";
    auto secretless = request([&](httplib::Client& c) { return c.Get(path); }, {{"Origin", own}});
    ASSERT_TRUE(secretless) << path;
    EXPECT_EQ(secretless->status, 403) << path << " read without the secret";
  }
  // No entry is called "Nothing", so 409 shows that the request passed the identity checks and
  // failed only at the lookup, leaving the real entry for the pick below. The upper-case name
  // shows that host names compare without regard to case.
  for (const char* host : {"localhost:", "[::1]:", "LOCALHOST:"}) {
    auto r = post("/pick?kind=sheet&title=Nothing", {{"Cookie", cookie}, {"Host", host + port}, {"Origin", std::string("http://") + host + port}});
    ASSERT_TRUE(r) << host;
    EXPECT_EQ(r->status, 409) << host << ": the page's own names are answered: " << r->body;
  }
  // The same request from the page's own user does count, which gives the zero above its meaning.
  auto mine = post("/pick?kind=sheet&title=Save%20video");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->status, 200) << mine->body;
  EXPECT_EQ(counter.picks.load(), 1);
}

// The address carries the secret once, as a token; opening it trades the token for a cookie, and
// later requests use the cookie alone.
TEST_F(DevicePageServer, ThePrintedAddressOpensThePageAndKeepsTheSecretInACookie) {
  const std::string address = page->address();
  const std::string prefix = "http://127.0.0.1:" + std::to_string(page->port()) + "/?token=";
  ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
  const std::string token = address.substr(prefix.size());
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(page->cookie(), "device-page-" + std::to_string(page->port()) + "=" + token);

  // X-None keeps request() from adding the cookie, so the token alone must open the page. The 303
  // to "/" leads the browser to an address without the token.
  auto opened = request([&](httplib::Client& c) { return c.Get(("/?token=" + token).c_str()); }, {{"X-None", "1"}});
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->status, 303);
  EXPECT_EQ(opened->get_header_value("Location"), "/");
  EXPECT_EQ(opened->get_header_value("Set-Cookie"), page->cookie() + "; Path=/; HttpOnly; SameSite=Strict");
  auto shown = request([&](httplib::Client& c) { return c.Get("/"); }, {{"Cookie", page->cookie()}});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->status, 200);
  EXPECT_NE(shown->body.find("<html"), std::string::npos);

  std::string wrong = token;
  // Changing one character to something certain to differ keeps the length at 64, so the refusal
  // must come from comparing the content.
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  auto refused = request([&](httplib::Client& c) { return c.Get(("/?token=" + wrong).c_str()); }, {{"X-None", "1"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  // A refusal must neither hand out the cookie nor show the right token in its text.
  EXPECT_TRUE(refused->get_header_value("Set-Cookie").empty());
  EXPECT_EQ(refused->body.find(token), std::string::npos);
}

// Starting on a taken port must return an error that names the address, and must not share the
// port with the first page.
TEST_F(DevicePageServer, ASecondPageOnAPortInUseIsAnError) {
  auto second = DevicePage::start(page->port());
  ASSERT_FALSE(second) << "two pages listen on one port";
  EXPECT_EQ(second.error().message, "--serve: 127.0.0.1:" + std::to_string(page->port()) + " is in use");
}

using test_ports::RawConnection;

TEST_F(DevicePageServer, RequestsAreBoundedAndRefusedPastTheirBounds) {
  const std::string port = std::to_string(page->port());
  // The Host and cookie are valid, so a refusal can come only from the size of the request.
  const std::string head = "Host: 127.0.0.1:" + port + "\r\nCookie: " + page->cookie() + "\r\n";
  struct Oversize {
    const char* what;
    std::string request;
    const char* status;
  };
  std::string manyLines;
  for (int i = 0; i < 20000; ++i) manyLines += "X-Line-" + std::to_string(i) + ": 1\r\n";
  // The three cases exceed different bounds: the number of header lines, the length of one line,
  // and the body. The last announces 1048576 bytes but sends none of them, so 413 has to be
  // decided from Content-Length without waiting for the body.
  const Oversize cases[] = {
      {"20000 header lines", "GET /screen.png HTTP/1.1\r\n" + head + manyLines + "\r\n", "HTTP/1.1 400"},
      {"one header line of 40 KiB", "GET /screen.png HTTP/1.1\r\n" + head + "X-Long: " + std::string(40000, 'a') + "\r\n\r\n",
       "HTTP/1.1 400"},
      {"a body of 1 MiB", "POST /touch?phase=cancel HTTP/1.1\r\n" + head + "Origin: http://127.0.0.1:" + port +
                              "\r\nContent-Length: 1048576\r\n\r\n",
       "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    std::string reply;
    std::thread client([&] {
      RawConnection raw(page->port());
      if (!raw.connected()) return;
      raw.send(c.request);  // the server may stop taking it half way
      reply = raw.receive([](const std::string&) { return false; });  // to its close
      NSRunLoop::main()->perform([] {});
    });
    // The main thread sits in join() without turning its loop, so these refusals must not depend
    // on it.
    client.join();
    EXPECT_EQ(reply.rfind(c.status, 0), 0u) << c.what << ": " << reply.substr(0, 200);
    // The search starts at 1 to skip the reply's own status line. A second one would mean that the
    // leftover bytes were parsed as a new request.
    EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos) << c.what << ": the rest was read as more requests";
  }
  // An ordinary request must still be served after all three.
  auto after = request([](httplib::Client& c) { return c.Get("/screen.png"); });
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200) << "the server no longer answers";
}

TEST_F(DevicePageServer, EventStreamsPastTheBoundAreRefusedAndRequestsStillAnswered) {
  const std::string ask = "GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(page->port()) +
                          "\r\nCookie: " + page->cookie() + "\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> open;
  std::string refused;
  // The bound is the page's; the test opens streams until one is refused,
  // each seen to be streaming first, and gives up well past any sane bound.
  for (int i = 0; i < 64 && refused.empty(); ++i) {
    auto raw = std::make_unique<RawConnection>(page->port());
    ASSERT_TRUE(raw->connected());
    ASSERT_TRUE(raw->send(ask));
    // Reading stops at the blank line that ends the headers, because an accepted stream stays open
    // and would never reach its end.
    const std::string first = raw->receive([](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; });
    // An accepted connection is kept in `open` so that it goes on holding its place. A refusal is
    // read to its close to get the explanation as well.
    if (first.rfind("HTTP/1.1 200", 0) == 0) open.push_back(std::move(raw));
    else refused = first + raw->receive([](const std::string&) { return false; });
  }
  ASSERT_FALSE(refused.empty()) << "64 event streams held open";
  // A bound below 8 would turn away a user with a few tabs open, so the test sets a floor as well
  // as a ceiling.
  EXPECT_GE(open.size(), 8u);
  EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
  EXPECT_NE(refused.find("close a page"), std::string::npos) << refused;
  // Open streams must not use up what the server needs to answer ordinary requests.
  for (int i = 0; i < 3; ++i) {
    auto r = request([](httplib::Client& c) { return c.Get("/screen.png"); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << "with every event stream taken, a picture is not served";
  }
  // No sheet is presented, so 409 is the full answer from the main thread: the action was taken up
  // and found nothing to pick.
  auto pick = post("/pick?kind=sheet&title=Nothing");
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->status, 409) << "with every event stream taken, an action is not answered";
  // A stream closed makes room for another.
  open.pop_back();
  // The server sees it gone at its next write (a keep-alive comment at the latest).
  std::unique_ptr<RawConnection> reopened;
  // The condition itself makes the attempt, so a new connection is tried at each check for up to
  // 60 seconds. A refused one closes as `raw` goes out of scope; the one that streams is kept.
  const bool again = NSRunLoop::main()->runUntil([&] {
    auto raw = std::make_unique<RawConnection>(page->port());
    if (!raw->send(ask)) return false;
    const bool streaming = raw->receive([](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; })
                               .rfind("HTTP/1.1 200", 0) == 0;
    if (streaming) reopened = std::move(raw);
    return streaming;
  }, 60);
  EXPECT_TRUE(again) << "a closed event stream's place is never given again";
}

TEST(MainThreadAction, AnActionThatWasNotTakenInTimeIsWithdrawnAndNeverRuns) {
  std::atomic<bool> ran{false};
  // It starts out holding an error, so an empty value afterwards can only have come from
  // runOnMainThread, which returns nothing when the action was not taken in time.
  std::optional<fdn::Status> outcome{fdn::makeError("not answered")};
  // The main thread does not turn its run loop until the wait has ended.
  std::thread asker([&] {
    outcome = host::sim::runOnMainThread([&]() -> fdn::Status { ran = true; return {}; }, std::chrono::milliseconds(50));
  });
  // Waiting here keeps the main loop still for the whole 50 milliseconds, so the action cannot be
  // taken before its time runs out.
  asker.join();
  EXPECT_FALSE(outcome.has_value()) << "an untaken action was reported as done";
  // Now the loop turns, giving the withdrawn action every chance to run if it were still queued.
  for (int i = 0; i < 100 && NSRunLoop::main()->runOnce(0); ++i) {
  }
  EXPECT_FALSE(ran.load()) << "a withdrawn action ran later";

  // One that is taken in time runs once and its outcome is the reply.
  std::atomic<bool> answered{false};
  std::thread second([&] {
    // The action returns an error on purpose: getting that failure back shows that the reply is
    // the action's own outcome and not just a sign that it ran.
    outcome = host::sim::runOnMainThread([&]() -> fdn::Status { ran = true; return fdn::makeError("no"); },
                                         std::chrono::seconds(60));
    answered = true;
    NSRunLoop::main()->perform([] {});
  });
  NSRunLoop::main()->runUntil([&] { return answered.load(); }, 60);
  second.join();
  ASSERT_TRUE(outcome.has_value());
  // The optional holds a value, and that value is the failed status from the action.
  EXPECT_FALSE(*outcome);
  EXPECT_TRUE(ran.load());
}

// A tap whose touches reach the device late, or one held long on the page.
struct TouchTiming {
  const char* name;
  const char* downAt;  // the page's time of each touch ("" for none)
  const char* upAt;
  double late;         // seconds the device's clock moved between the two requests
  bool tapped;
};

void PrintTo(const TouchTiming& c, std::ostream* os) { *os << c.name; }

// It joins the server fixture with the table of timings, so each timing gets a fresh window and
// server.
class DevicePageTouchTiming : public DevicePageServer, public ::testing::WithParamInterface<TouchTiming> {};

TEST_P(DevicePageTouchTiming, AGestureIsTimedByThePagesClock) {
  const TouchTiming& c = GetParam();
  auto target = make<GestureTarget>();
  // Only the recognizer decides whether this was a tap; the target merely records each call,
  // whatever the selector's name suggests.
  root->view()->addGestureRecognizer(UITapGestureRecognizer::initWithTarget(target, sel("longPressAction:")));
  // With the manual clock the device's time moves only by what the test adds, so the gap between
  // the touches is exactly `late`.
  NSRunLoop::main()->useManualClock();
  // The time is left out altogether when it is "", which is how a request without the page's clock
  // looks.
  auto at = [](const char* phase, const char* t) {
    return std::string("/touch?phase=") + phase + "&x=100&y=100" + (*t ? std::string("&t=") + t : "");
  };
  auto down = post(at("down", c.downAt));
  NSRunLoop::main()->advanceClock(c.late);
  auto up = post(at("up", c.upAt));
  // The clock is restored before the first fatal check, because a failure there leaves the test at
  // once and the next tests need a running clock.
  NSRunLoop::main()->useSteadyClock();
  ASSERT_TRUE(down && up);
  EXPECT_EQ(down->status, 200) << down->body;
  EXPECT_EQ(up->status, 200) << up->body;
  EXPECT_EQ(target->calls.size(), c.tapped ? 1u : 0u);
}

// The results fit the shorter of the two durations. A late tap lasts 1100 - 1000 = 100 on the page
// against 0.8 s on the device and still counts. A touch of 800 on the page counts when the device
// saw only 0.1 s, but not when both saw the long hold. An end before the beginning, 400 - 1000 =
// -600, does not spoil the tap, and without page times the device's 0.8 s decides.
INSTANTIATE_TEST_SUITE_P(
    Touches, DevicePageTouchTiming,
    ::testing::Values(TouchTiming{"ATapThatCameLate", "1000", "1100", 0.8, true},
                      TouchTiming{"HeldOnThePage", "1000", "1800", 0.8, false},
                      TouchTiming{"ATapOnTime", "1000", "1100", 0.1, true},
                      TouchTiming{"EndingBeforeItBegan", "1000", "400", 0.8, true},
                      TouchTiming{"WithoutThePagesTimes", "", "", 0.8, false},
                      TouchTiming{"NotAsLongOnTheDevice", "1000", "1800", 0.1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A 400 marks a request that is malformed in itself, a 409 one that is well formed but does not
// fit what is on the screen.
struct Refusal {
  const char* path;
  int status;
  const char* says;
};

TEST_F(DevicePageServer, BadRequestsAreRefusedAndSayWhy) {
  // The touch that goes up without having gone down and the pick with no sheet presented are the
  // two 409 cases. The rest fail on their parameters, so they need nothing on the screen.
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
  // A sheet with another entry is up, so the refusal is about the unknown title, which is the text
  // that must be cleaned before it is repeated.
  auto sheet = UIAlertController::alertControllerWithTitle(nullptr, nullptr, UIAlertControllerStyleActionSheet);
  sheet->addAction(UIAlertAction::actionWithTitle(ns("Save video"), UIAlertActionStyleDefault, nullptr));
  root->presentViewController(sheet, true, nullptr);
  // The entry asked for: http://alice:pw-TOPSECRET@h/a.m4a?sig=TOPSECRET
  auto r = post("/pick?kind=sheet&title=http%3A%2F%2Falice%3Apw-TOPSECRET%40h%2Fa.m4a%3Fsig%3DTOPSECRET");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 409) << r->body;
  // The scheme, host and path remain so that the message is still useful, while the user name,
  // password and query are gone.
  EXPECT_NE(r->body.find("http://h/a.m4a"), std::string::npos) << r->body;
  for (const char* secret : {"alice", "TOPSECRET"}) EXPECT_EQ(r->body.find(secret), std::string::npos) << r->body;
}

TEST_F(DevicePageServer, ServesThePageThePictureAndTheAlbumOnly) {
  const std::string album = fdn::toHost(fdn::device::photoAlbumDir());
  std::filesystem::create_directories(album);
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before it is requested.
  std::ofstream(album + "/IMG_0001.MP4") << "not really a video";
  std::ofstream(fdn::toHost("/secret.txt")) << "private";
  std::error_code ec;
  // Leftovers of an earlier run are removed first, because making a link or a fifo fails when the
  // name exists. The error is ignored, as usually there is nothing to remove.
  std::filesystem::remove(album + "/IMG_0008.MP4", ec);
  std::filesystem::remove(album + "/IMG_0009.MP4", ec);
  std::filesystem::remove(album + "/IMG_0010.MP4", ec);
  std::filesystem::create_symlink(fdn::toHost("/secret.txt"), album + "/IMG_0008.MP4");
  std::filesystem::create_symlink(album + "/IMG_0001.MP4", album + "/IMG_0009.MP4");
  // Opening a fifo to read normally blocks until someone writes to it, so the server must look at
  // the kind of file before it opens one.
  ASSERT_EQ(::mkfifo((album + "/IMG_0010.MP4").c_str(), 0600), 0);
  std::filesystem::create_directories(album + "/Folder");
  // The flag says whether the path is answered with 200; any other status counts as a refusal. The
  // encoded forms cover both escaped slashes and escaped dots.
  const std::pair<const char*, bool> cases[] = {
      {"/", true},
      {"/page.js", true},
      {"/screen.png", true},
      {"/album/IMG_0001.MP4", true},
      {"/album/IMG_0002.MP4", false},
      {"/album/..%2F..%2Fsecret.txt", false},
      {"/album/%2E%2E%2Fsecret.txt", false},
      {"/album/.hidden", false},
      {"/album/IMG_0008.MP4", false},  // a link to a file outside the album
      {"/album/IMG_0009.MP4", false},  // a link to a video inside it
      {"/album/IMG_0010.MP4", false},  // a fifo: it would never end
      {"/album/Folder", false},
      {"/nothing-here", false},
  };
  for (auto [path, served] : cases) {
    auto r = request([&](httplib::Client& c) { return c.Get(path); });
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status == 200, served) << path << ": " << r->status;
    // This holds for each path, so the file outside the album must not leak through a refusal's
    // text either.
    EXPECT_EQ(r->body.find("private"), std::string::npos) << path;
    if (!served) {
      EXPECT_FALSE(r->body.empty()) << path << ": a refusal that does not say why";
    }
    if (std::string(path) == "/screen.png") {
      // A PNG begins with one non-text byte followed by these three letters, hence the offset of
      // 1.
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
  // The letters repeat every 26 bytes, so a range that starts a little off gives different text:
  // offset 70000 falls on 'i', as 70000 % 26 is 8.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>('a' + i % 26);
  std::ofstream(album + "/IMG_0003.MP4", std::ios::binary) << bytes;
  struct RangeCase {
    const char* range;
    int status;
    std::string body;
  };
  // Both ends of a range are included, so 70000-150000 is 150000 - 70000 + 1 = 80001 bytes. "-5"
  // asks for the last five. The last valid offset is 199999, so a range from 200000 lies past the
  // end and gives 416.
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
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to 200000 bytes; only the
    // length is shown.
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
  // The stream has no end of its own, so the receiver returns false after the blank line that
  // closes the first event. That cancels the request, which then counts as failed, so the reply is
  // ignored and the text gathered in `received` is checked.
  request([&](httplib::Client& c) {
    return c.Get("/events", [&](const char* data, size_t n) {
      received.append(data, n);
      return received.find("\n\n") == std::string::npos;  // one event is enough
    });
  });
  // The match is at offset 0: nothing may come before the screen event, or a new page would start
  // without a picture of the state.
  EXPECT_EQ(received.rfind("event: screen\ndata: {\"version\":", 0), 0u) << received;
  EXPECT_NE(received.find("\"title\":\"Keep\""), std::string::npos) << received;
  EXPECT_NE(received.find("\"width\":390,\"height\":844"), std::string::npos) << received;
}

}  // namespace

namespace {

// `progress` is the exact JSON fragment expected, where null means that the page is to show no
// progress.
struct OverlayCase {
  const char* name;
  long mode;
  bool progressObject;
  const char* progress;  // in the screen's description
};

TEST_F(DevicePageServer, OnlyAnOverlayThatShowsAFractionGivesThePageAProgress) {
  // Each overlay is given the fraction 0.25, so a null shows that the mode decides and not the
  // stored number. The spinner gets its fraction from the progress object, 2 of 4 units or 0.5,
  // which takes the place of 0.25.
  const OverlayCase cases[] = {
      {"a bar", HUDIndicatorBar, false, "\"progress\":0.25"},
      {"a spinner with a progress object", HUDIndicatorSpinner, true, "\"progress\":0.5"},
      {"a check mark after the save", HUDIndicatorCustomView, false, "\"progress\":null"},
      {"a text alone", HUDIndicatorTextOnly, false, "\"progress\":null"},
  };
  for (const auto& c : cases) {
    auto hud = HUDView::showOverView(window, false);
    hud->setIndicatorMode(c.mode);
    hud->setProgress(0.25);
    if (c.progressObject) {
      auto progress = NSProgress::progressWithTotalUnitCount(4);
      progress->setCompletedUnitCount(2);
      hud->setProgressObject(progress);
    }
    // A page started now describes the screen with the overlay in its first frame.
    page.reset();
    auto started = DevicePage::start(0);
    ASSERT_TRUE(started) << started.error().message;
    page = std::move(*started);
    std::string received;
    request([&](httplib::Client& cl) {
      return cl.Get("/events", [&](const char* data, size_t n) {
        received.append(data, n);
        return received.find("\n\n") == std::string::npos;
      });
    });
    EXPECT_NE(received.find(c.progress), std::string::npos) << c.name << ": " << received.substr(0, 400);
    // The overlay is removed before the next round, so that each description covers one overlay
    // only.
    hud->dismissAnimated(false);
  }
}

}  // namespace
