#include "sim/DevicePage.h"

#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

#include "foundation/LogRedaction.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"
#include "sim/AlbumFile.h"
#include "sim/DeviceWatch.h"
#include "sim/MainThreadAction.h"
#include "sim/PageAssets.h"
#include "sim/PageGate.h"
#include "sim/PageServer.h"
#include "uikit/SimulatedUser.h"
#include "uikit/UIAlertView.h"

namespace host::sim {
namespace {

using namespace std::chrono_literals;

// How long a request waits for the main run loop to take its action. A
// person's touch or pick that is not taken is lost (the page does not send
// it again), so the wait is as long as a main thread kept busy by a slow
// machine can take, not as short as a person would like.
constexpr auto kMainThreadWait = 30s;
// Event streams held open at once: a browser's pages share one (page.js), so
// this is how many browsers may watch the device together.
constexpr int kEventStreams = 16;
// Threads for everything else, beside those the event streams may hold.
constexpr size_t kRequestThreads = 16;
// How often an idle event stream says it is still there.
constexpr auto kKeepAlive = 10s;

std::atomic<bool> gInterrupted{false};

void noteInterrupt(int) { gInterrupted.store(true); }

void replyText(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// The reply to an action: 200, 409 with the device's reason, or 503.
void replyToAction(httplib::Response& res, const std::optional<fdn::Status>& outcome) {
  if (!outcome) return replyText(res, 503, "the device is busy; nothing was done, try again");
  if (!*outcome) return replyText(res, 409, fdn::withoutSecrets(outcome->error().message));
  replyText(res, 200, "ok");
}

std::optional<double> coordinate(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  const std::string text = req.get_param_value(name);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Where a touch falls on the device's clock. The page tells when each of a
// finger's touches happened on its own clock (`t`, milliseconds); a touch
// after the first of its gesture lies as far after it as the page says,
// never later than now: a tap stays a tap however long the requests and the
// main thread kept it waiting.
struct TouchClock {
  double hostAtDown = 0;
  std::optional<double> pageAtDown;

  double place(const std::string& phase, std::optional<double> pageTime, double now) {
    if (phase == "down") {
      hostAtDown = now;
      pageAtDown = pageTime;
      return now;
    }
    if (!pageTime || !pageAtDown) return now;
    const double since = std::clamp((*pageTime - *pageAtDown) / 1000.0, 0.0, std::max(0.0, now - hostAtDown));
    return hostAtDown + since;
  }
};

}  // namespace

struct DevicePage::Impl {
  std::shared_ptr<PageState> state = std::make_shared<PageState>();
  // Shared with the actions handed to the main run loop, which may run after
  // the page is gone (a request that gave up waiting); they hold it weakly.
  std::shared_ptr<DeviceWatch> watch;
  PageServer server{static_cast<size_t>(kEventStreams) + kRequestThreads};
  std::optional<PageGate> gate;  // made once the port is known
  std::atomic<int> eventStreams{0};
  std::thread listener;
  std::atomic<bool> listenerEnded{false};
  std::shared_ptr<TouchClock> touchClock = std::make_shared<TouchClock>();  // main thread only
  std::string albumFolder;  // host path, fixed at start
  int port = 0;

  void routes();
  httplib::Server::HandlerResponse admit(const httplib::Request& req, httplib::Response& res) const;
  void touch(const httplib::Request& req, httplib::Response& res);
  void pick(const httplib::Request& req, httplib::Response& res);
  void albumFile(const httplib::Request& req, httplib::Response& res);
  void events(httplib::Response& res);
};

httplib::Server::HandlerResponse DevicePage::Impl::admit(const httplib::Request& req, httplib::Response& res) const {
  GateRequest asked{req.method, req.path, req.get_header_value("Host"), req.get_header_value("Origin"),
                    req.get_header_value("Cookie"), req.get_param_value("token")};
  if (gate->opensWithToken(asked)) {
    // The secret leaves the address bar for a cookie only this page reads back.
    res.set_header("Set-Cookie", gate->setCookie());
    res.set_header("Location", "/");
    res.set_header("Cache-Control", "no-store");
    replyText(res, 303, "the device page is at /");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (auto refusal = gate->refuse(asked)) {
    replyText(res, refusal->status, refusal->reason);
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

void DevicePage::Impl::routes() {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return admit(req, res); });
  for (const char* path : {"/", "/page.js", "/page.css", "/events-worker.js"}) {
    server.Get(path, [](const httplib::Request& req, httplib::Response& res) {
      const PageAsset* a = findPageAsset(req.path);
      res.set_header("Cache-Control", "no-store");
      res.set_content(std::string(a->body), std::string(a->contentType).c_str());
    });
  }
  server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.Get("/screen.png", [this](const httplib::Request& req, httplib::Response& res) {
    auto frame = state->latest();
    if (!frame) return replyText(res, 503, "no picture of the screen yet");
    // The picture a version names never changes: the pages of one browser
    // then fetch it once between them, from the browser's cache.
    const bool named = req.get_param_value("v") == std::to_string(frame->version);
    res.set_header("Cache-Control", named ? "private, max-age=3600, immutable" : "no-store");
    // Sent from the frame itself: a copy per request would be made on the
    // server's threads, each of which keeps its own heap.
    res.set_content_provider(frame->png.size(), "image/png",
                             [frame](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(frame->png.data() + offset, length);
                             });
  });
  server.Get("/events", [this](const httplib::Request&, httplib::Response& res) { events(res); });
  server.Post("/touch", [this](const httplib::Request& req, httplib::Response& res) { touch(req, res); });
  server.Post("/pick", [this](const httplib::Request& req, httplib::Response& res) { pick(req, res); });
  server.Get(R"(/album/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) { albumFile(req, res); });
}

void DevicePage::Impl::events(httplib::Response& res) {
  if (eventStreams.fetch_add(1) >= kEventStreams) {
    --eventStreams;
    return replyText(res, 503, "the device is watched by " + std::to_string(kEventStreams) +
                                   " browsers already; close a page of another browser and reload");
  }
  res.set_header("Cache-Control", "no-store");
  auto seen = std::make_shared<uint64_t>(0);
  std::shared_ptr<PageState> shared = state;
  res.set_chunked_content_provider("text/event-stream", [shared, seen](size_t, httplib::DataSink& sink) {
    auto frame = shared->waitNewer(*seen, std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAlive));
    if (shared->closed()) {
      sink.done();
      return false;
    }
    if (!frame) return sink.write(":\n\n", 3);
    *seen = frame->version;
    const std::string message = "event: screen\ndata: " + frame->json + "\n\n";
    return sink.write(message.data(), message.size());
  }, [counter = &eventStreams](bool) { --*counter; });
}

void DevicePage::Impl::touch(const httplib::Request& req, httplib::Response& res) {
  const std::string phase = req.get_param_value("phase");
  const auto x = coordinate(req, "x"), y = coordinate(req, "y");
  if (phase != "down" && phase != "move" && phase != "up" && phase != "cancel")
    return replyText(res, 400, "phase must be down, move, up or cancel");
  if (phase != "cancel" && (!x || !y)) return replyText(res, 400, "x and y must be numbers (window points)");
  const CGPoint at = CGPointMake(x.value_or(0), y.value_or(0));
  const auto pageTime = coordinate(req, "t");
  auto outcome = runOnMainThread([weakWatch = std::weak_ptr(watch), clock = touchClock, phase, at,
                                  pageTime]() -> fdn::Status {
    const double now = clock->place(phase, pageTime, uikit::sim::now());
    fdn::Status done = phase == "down"   ? uikit::sim::touchDown(at, now)
                       : phase == "move" ? uikit::sim::touchMove(at, now)
                       : phase == "up"   ? uikit::sim::touchUp(at, now)
                                         : uikit::sim::touchCancel(now);
    if (auto watch = weakWatch.lock()) watch->checkNow();
    return done;
  }, kMainThreadWait);
  replyToAction(res, outcome);
}

void DevicePage::Impl::pick(const httplib::Request& req, httplib::Response& res) {
  const std::string kind = req.get_param_value("kind");
  if (kind != "sheet" && kind != "alert") return replyText(res, 400, "kind must be sheet or alert");
  if (!req.has_param("title")) return replyText(res, 400, "pick needs the entry's title");
  const std::string title = req.get_param_value("title");
  auto outcome = runOnMainThread([weakWatch = std::weak_ptr(watch), title]() -> fdn::Status {
    // An alert view lies over everything else; otherwise the controller on top.
    fdn::Status done = uikit::sim::topAlertView() ? uikit::sim::tapAlertViewButton(title)
                                                  : uikit::sim::pickAlertAction(title);
    if (auto watch = weakWatch.lock()) watch->checkNow();
    return done;
  }, kMainThreadWait);
  replyToAction(res, outcome);
}

void DevicePage::Impl::albumFile(const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches[1];
  auto opened = AlbumFile::open(albumFolder, name);
  if (!opened) return replyText(res, plainAlbumName(name) ? 404 : 400, opened.error().message);
  std::shared_ptr<AlbumFile> file = *opened;
  const uint64_t size = file->size();
  for (const auto& [first, last] : req.ranges) {
    if (first >= 0 && static_cast<uint64_t>(first) >= size) {
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return replyText(res, 416, "the range starts past the end of " + name);
    }
  }
  res.set_header("Cache-Control", "no-store");
  // Read as it is sent, a piece at a time; the server answers range requests
  // (a player seeking) by asking for the pieces of the range.
  res.set_content_provider(static_cast<size_t>(size), "video/mp4",
                           [file](size_t offset, size_t length, httplib::DataSink& sink) {
                             char piece[64 * 1024];
                             const ssize_t got = file->readAt(offset, piece, std::min(length, sizeof piece));
                             if (got <= 0) return false;
                             return sink.write(piece, static_cast<size_t>(got));
                           });
}

DevicePage::DevicePage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

fdn::Result<std::unique_ptr<DevicePage>> DevicePage::start(int port) {
  FDN_ASSERT_MAIN_THREAD();
  auto secret = makePageSecret();
  if (!secret) return secret.error();
  auto impl = std::make_unique<Impl>();
  impl->albumFolder = fdn::toHost(fdn::device::photoAlbumDir());
  auto bound = impl->server.listenOn(port);
  if (!bound) return bound.error();
  impl->port = *bound;
  impl->gate.emplace(*bound, std::move(*secret));
  impl->routes();
  impl->watch = std::make_shared<DeviceWatch>(impl->state);
  httplib::Server* server = &impl->server;
  std::atomic<bool>* ended = &impl->listenerEnded;
  impl->listener = std::thread([server, ended] {
    server->listen_after_bind();
    *ended = true;
  });
  return std::unique_ptr<DevicePage>(new DevicePage(std::move(impl)));
}

DevicePage::~DevicePage() {
  impl_->state->close();
  // stop() reaches only a server in its accept loop; one just started may not
  // be there yet, and would then wait for a connection for ever.
  while (!impl_->server.is_running() && !impl_->listenerEnded.load()) std::this_thread::yield();
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
  impl_->watch.reset();
}

int DevicePage::port() const { return impl_->port; }

std::string DevicePage::address() const { return impl_->gate->address(); }

std::string DevicePage::cookie() const { return impl_->gate->cookie(); }

void runUntilInterrupted(std::ostream& out) {
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  out << "host-sim: the steps have ended; the device page is served until Ctrl-C\n" << std::flush;
  // The device watch's frames keep the run loop turning, so the flag is seen
  // within a frame; without them it is seen within the wait below.
  while (!gInterrupted.load()) NSRunLoop::main()->runUntil([] { return gInterrupted.load(); }, 0.25);
  // A second one, during the wait for work under way, ends the process at once.
  action.sa_handler = SIG_DFL;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace host::sim
