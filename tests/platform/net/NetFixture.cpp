/*
 * Gathers what transfers report and gives each test its own folder, server and session. A
 * Recorder's callbacks write under its mutex while the test thread waits on its cv. SetUp writes
 * the served files before it starts the server and makes a session with default settings, which
 * use_settings can replace. run ties these together: it starts a transfer with a recorder's
 * callbacks, waits for completion and copies the outcome out.
 */
#include "NetFixture.h"

#include <unistd.h>

#include <thread>

namespace net_test {

net::TransferCallbacks Recorder::callbacks() {
  net::TransferCallbacks cb;
  cb.on_response = [this](const net::Response& r) {
    std::lock_guard lock(mutex);
    response_seen = r;
    return net::ResponseAction::Proceed;
  };
  cb.on_progress = [this](const net::Progress& p) {
    std::lock_guard lock(mutex);
    progress.push_back(p);
    cv.notify_all();
  };
  cb.on_complete = [this](net::Outcome o) {
    std::lock_guard lock(mutex);
    // The outcome is stored before completions rises, under one lock, so a waiter that sees
    // completions > 0 finds it filled.
    outcome = std::move(o);
    ++completions;
    cv.notify_all();
  };
  return cb;
}

bool Recorder::wait(std::chrono::seconds bound) {
  std::unique_lock lock(mutex);
  return cv.wait_for(lock, bound, [this] { return completions > 0; });
}

bool Recorder::progressed() {
  std::lock_guard lock(mutex);
  return !progress.empty();
}

bool Recorder::wait_for_progress(std::chrono::seconds bound) {
  std::unique_lock lock(mutex);
  // Completion ends the wait too, so a transfer that ends without data does not use up the bound;
  // true alone does not prove that data came.
  return cv.wait_for(lock, bound, [this] { return !progress.empty() || completions > 0; });
}

bool run_until(const std::function<bool()>& pred, std::chrono::seconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    // pred is tested before the deadline, so it runs at least once even with a bound of zero.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

void NetTest::SetUp() {
  std::filesystem::create_directories(dir_ / "www");
  small_ = patternBytes(1000, 1);
  // 3145745 bytes, 17 past a whole number of MiB, so cutting it into 1 MiB ranges leaves a short
  // last one.
  big_ = patternBytes(3 * 1024 * 1024 + 17, 2);
  writeFile(dir_ / "www" / "small.bin", small_);
  writeFile(dir_ / "www" / "big.bin", big_);
  writeFile(dir_ / "secret.txt", "outside");
  std::filesystem::create_symlink(dir_ / "secret.txt", dir_ / "www" / "escape.txt");

  media_server::ServerOptions options;
  options.root = (dir_ / "www").string();
  auto started = media_server::MediaServer::start(options);
  ASSERT_TRUE(started.server) << started.error;
  server_ = std::move(started.server);
  use_settings({});
}

void NetTest::TearDown() {
  // The session goes first, while the server it talks to still stands.
  session_.reset();
  server_.reset();
}

void NetTest::use_settings(net::Settings settings) {
  session_.reset();
  auto created = net::Session::create(std::move(settings));
  ASSERT_TRUE(created.ok()) << created.error().message;
  session_ = std::move(created).value();
}

net::Request NetTest::get(const std::string& path) const {
  net::Request r;
  r.url = server_->url(path);
  return r;
}

// Each recorder sits behind a pointer, so the references handed out, and the this its callbacks
// hold, stay valid when the vector grows.
Recorder& NetTest::recorder() { return *recorders_.emplace_back(std::make_unique<Recorder>()); }

net::Outcome NetTest::run(net::Request request, Recorder* given) {
  Recorder& rec = given ? *given : recorder();
  auto id = session_->start(std::move(request), rec.callbacks());
  EXPECT_TRUE(id.ok());
  // EXPECT does not leave the function, so a refused start needs its own return before the wait.
  if (!id.ok()) return {};
  EXPECT_TRUE(rec.wait()) << "the transfer never completed";
  std::lock_guard lock(rec.mutex);
  return rec.outcome.value_or(net::Outcome{});
}

}  // namespace net_test
