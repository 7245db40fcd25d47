#include "sim/DevicePage.h"

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "foundation/LogRedaction.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"
#include "sim/DeviceWatch.h"
#include "sim/PageAssets.h"
#include "uikit/SimulatedUser.h"
#include "uikit/UIAlertView.h"

namespace host::sim {
namespace {

using namespace std::chrono_literals;

// How long a request waits for the main run loop to take its action.
constexpr auto kMainThreadWait = 5s;
// The server's threads: enough for a few pages' event streams and their requests.
constexpr size_t kServerThreads = 8;
// How often an idle event stream says it is still there.
constexpr auto kKeepAlive = 10s;

std::atomic<bool> gInterrupted{false};

void noteInterrupt(int) { gInterrupted.store(true); }

void replyText(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

// Runs `action` on the main run loop and waits for its outcome; nothing when
// the main run loop did not take it in time.
std::optional<fdn::Status> onMainThread(std::function<fdn::Status()> action) {
  auto done = std::make_shared<std::promise<fdn::Status>>();
  std::future<fdn::Status> outcome = done->get_future();
  NSRunLoop::main()->perform([done, action = std::move(action)] { done->set_value(action()); });
  if (outcome.wait_for(kMainThreadWait) != std::future_status::ready) return std::nullopt;
  return outcome.get();
}

// The reply to an action: 200, 409 with the device's reason, or 503.
void replyToAction(httplib::Response& res, const std::optional<fdn::Status>& outcome) {
  if (!outcome) return replyText(res, 503, "the device is busy; try again");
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

// A name the album folder could hold: no folder parts, nothing hidden.
bool plainFileName(const std::string& name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

struct DevicePage::Impl {
  std::shared_ptr<PageState> state = std::make_shared<PageState>();
  // Shared with the actions handed to the main run loop, which may run after
  // the page is gone (a request that gave up waiting); they hold it weakly.
  std::shared_ptr<DeviceWatch> watch;
  httplib::Server server;
  std::thread listener;
  std::atomic<bool> listenerEnded{false};
  std::string albumFolder;  // host path, fixed at start
  int port = 0;

  void routes();
  void touch(const httplib::Request& req, httplib::Response& res);
  void pick(const httplib::Request& req, httplib::Response& res);
  void albumFile(const httplib::Request& req, httplib::Response& res);
  void events(httplib::Response& res);
};

void DevicePage::Impl::routes() {
  for (const char* path : {"/", "/page.js", "/page.css"}) {
    server.Get(path, [](const httplib::Request& req, httplib::Response& res) {
      const PageAsset* a = findPageAsset(req.path);
      res.set_content(std::string(a->body), std::string(a->contentType).c_str());
    });
  }
  server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server.Get("/screen.png", [this](const httplib::Request&, httplib::Response& res) {
    auto frame = state->latest();
    if (!frame) return replyText(res, 503, "no picture of the screen yet");
    res.set_header("Cache-Control", "no-store");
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
  });
}

void DevicePage::Impl::touch(const httplib::Request& req, httplib::Response& res) {
  const std::string phase = req.get_param_value("phase");
  const auto x = coordinate(req, "x"), y = coordinate(req, "y");
  if (phase != "down" && phase != "move" && phase != "up" && phase != "cancel")
    return replyText(res, 400, "phase must be down, move, up or cancel");
  if (phase != "cancel" && (!x || !y)) return replyText(res, 400, "x and y must be numbers (window points)");
  const CGPoint at = CGPointMake(x.value_or(0), y.value_or(0));
  auto outcome = onMainThread([weakWatch = std::weak_ptr(watch), phase, at]() -> fdn::Status {
    const double now = uikit::sim::now();
    fdn::Status done = phase == "down"   ? uikit::sim::touchDown(at, now)
                       : phase == "move" ? uikit::sim::touchMove(at, now)
                       : phase == "up"   ? uikit::sim::touchUp(at, now)
                                         : uikit::sim::touchCancel(now);
    if (auto watch = weakWatch.lock()) watch->checkNow();
    return done;
  });
  replyToAction(res, outcome);
}

void DevicePage::Impl::pick(const httplib::Request& req, httplib::Response& res) {
  const std::string kind = req.get_param_value("kind");
  if (kind != "sheet" && kind != "alert") return replyText(res, 400, "kind must be sheet or alert");
  if (!req.has_param("title")) return replyText(res, 400, "pick needs the entry's title");
  const std::string title = req.get_param_value("title");
  auto outcome = onMainThread([weakWatch = std::weak_ptr(watch), title]() -> fdn::Status {
    // An alert view lies over everything else; otherwise the controller on top.
    fdn::Status done = uikit::sim::topAlertView() ? uikit::sim::tapAlertViewButton(title)
                                                  : uikit::sim::pickAlertAction(title);
    if (auto watch = weakWatch.lock()) watch->checkNow();
    return done;
  });
  replyToAction(res, outcome);
}

void DevicePage::Impl::albumFile(const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.matches[1];
  if (!plainFileName(name)) return replyText(res, 400, "not a name of the album");
  const std::string path = albumFolder + "/" + name;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (ec || !std::filesystem::is_regular_file(path, ec) || !*file)
    return replyText(res, 404, "the album holds no " + name);
  for (const auto& [first, last] : req.ranges) {
    if (first >= 0 && static_cast<uintmax_t>(first) >= size) {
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
                             file->seekg(static_cast<std::streamoff>(offset));
                             file->read(piece, static_cast<std::streamsize>(std::min(length, sizeof piece)));
                             const auto got = file->gcount();
                             if (got <= 0) return false;
                             return sink.write(piece, static_cast<size_t>(got));
                           });
}

DevicePage::DevicePage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

fdn::Result<std::unique_ptr<DevicePage>> DevicePage::start(int port) {
  FDN_ASSERT_MAIN_THREAD();
  auto impl = std::make_unique<Impl>();
  impl->albumFolder = fdn::toHost(fdn::device::photoAlbumDir());
  impl->routes();
  // A fixed number of threads whatever the machine: each open page holds one
  // for its event stream, and each thread keeps a heap of its own.
  impl->server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  impl->server.set_keep_alive_timeout(5);
  const int bound = port == 0 ? impl->server.bind_to_any_port("127.0.0.1")
                              : (impl->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0)
    return fdn::makeError("--serve: cannot listen on 127.0.0.1:" + std::to_string(port) +
                          " (in use, or not allowed)");
  impl->port = bound;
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

std::string DevicePage::address() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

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
