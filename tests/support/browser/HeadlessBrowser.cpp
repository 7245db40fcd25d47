/*
 * Runs Chromium as a child process and speaks to it in NUL-terminated JSON over two pipes. The
 * test's thread numbers each command in call(), writes it and waits, while the reader thread
 * splits the incoming bytes, files replies by that number and collects page errors. lock_ guards
 * what the two threads share: the replies, the errors and the flag that the browser is gone.
 * Teardown has a fixed order, since the reader ends only when the browser's side of its pipe
 * closes.
 */
#include "HeadlessBrowser.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace browser_test {
namespace {

bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string HeadlessBrowser::find() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  // Both names are tried in one folder before the next, so a chromium-browser in an earlier folder
  // wins over a chromium in a later one. An unset PATH gives no folders and so "".
  while (std::getline(dirs, dir, ':'))
    for (const char* name : {"chromium", "chromium-browser"})
      if (!dir.empty() && executable(dir + "/" + name)) return dir + "/" + name;
  return "";
}

std::unique_ptr<HeadlessBrowser> HeadlessBrowser::launch(std::string& why) {
  const std::string program = find();
  if (program.empty()) {
    why = "no chromium on PATH";
    return nullptr;
  }
  // A browser that has gone must not end the test with SIGPIPE on the next write.
  ::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<HeadlessBrowser> b(new HeadlessBrowser);
  std::string pattern = (std::filesystem::temp_directory_path() / "browser-profile-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    why = "no temporary folder for the browser's profile";
    return nullptr;
  }
  b->profile_ = pattern;
  int in[2], out[2];  // in: test -> browser (its fd 3); out: browser -> test (its fd 4)
  // Close-on-exec keeps the test's own ends out of the browser: if it held a copy of the write end
  // it reads from, closing that end here would not show it the end of input.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    why = "no pipes for the browser";
    return nullptr;
  }
  std::vector<std::string> args = {program,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-extensions",
                                   "--mute-audio",
                                   "--window-size=1200,1100",
                                   "--user-data-dir=" + b->profile_,
                                   "--remote-debugging-pipe",
                                   "about:blank"};
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  const std::string log = b->profile_ + "/browser.log";
  const pid_t pid = ::fork();
  if (pid < 0) {
    why = "fork failed";
    return nullptr;
  }
  if (pid == 0) {
    // Moved out of the way first: a pipe may itself be fd 3 or 4, and dup2 onto
    // itself would leave it marked close-on-exec.
    const int readEnd = ::fcntl(in[0], F_DUPFD_CLOEXEC, 10), writeEnd = ::fcntl(out[1], F_DUPFD_CLOEXEC, 10);
    ::dup2(readEnd, 3);
    ::dup2(writeEnd, 4);
    int quiet = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (quiet >= 0) {
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  b->pid_ = pid;
  b->toBrowser_ = in[1];
  b->fromBrowser_ = out[0];
  // Started only once fromBrowser_ is set, which the thread reads without a lock. The raw pointer
  // holds because the destructor joins the thread before the members go.
  b->reader_ = std::thread([raw = b.get()] { raw->readMessages(); });
  // The first command shows that the browser really runs: had execv failed, the child would have
  // exited with 127, its pipe ends closed and this call failed without waiting out its 30 s.
  if (b->call("", "Browser.getVersion", Json::object(), why).is_null()) {
    why = "the browser does not answer: " + why + " (see " + log + ")";
    return nullptr;
  }
  return b;
}

HeadlessBrowser::~HeadlessBrowser() {
  if (toBrowser_ >= 0) {
    std::string ignored;
    if (pid_ > 0) call("", "Browser.close", Json::object(), ignored, 10);
    ::close(toBrowser_);
  }
  if (pid_ > 0) {
    // Bounded: a browser that does not close in 10 s is killed.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
      ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) ::usleep(50'000);
    }
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  // The join comes after the browser has ended, which lets the blocked read return, and before the
  // descriptor is closed, as the reader still uses it.
  if (reader_.joinable()) reader_.join();
  if (fromBrowser_ >= 0) ::close(fromBrowser_);
  if (!profile_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(profile_, ec);
  }
}

void HeadlessBrowser::readMessages() {
  std::string pending;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fromBrowser_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    // Messages end with a NUL byte.
    for (size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1)) {
      // Parsed without exceptions: one that left this thread would end the whole process, so
      // malformed text is skipped.
      Json message = Json::parse(pending.substr(0, end), nullptr, false);
      if (!message.is_discarded()) handle(message);
    }
  }
  std::lock_guard hold(lock_);
  gone_ = true;
  arrived_.notify_all();
}

void HeadlessBrowser::handle(const Json& m) {
  std::lock_guard hold(lock_);
  // Only replies carry an id; the rest are events. A reply that comes after its call gave up stays
  // in the map, where no later call can take it for its own, as ids are not reused.
  if (m.contains("id")) {
    replies_[m["id"].get<long>()] = m;
    arrived_.notify_all();
    return;
  }
  const std::string method = m.value("method", "");
  const Json& p = m.contains("params") ? m["params"] : Json::object();
  if (method == "Runtime.consoleAPICalled" && (p.value("type", "") == "error" || p.value("type", "") == "assert")) {
    // dump() keeps JSON quotes: console.error("x", 1) is stored as console.error: "x" 1. Objects
    // that come without a value are shown by their description.
    std::string text = "console." + p.value("type", "") + ":";
    for (const Json& arg : p.value("args", Json::array()))
      text += " " + (arg.contains("value") ? arg["value"].dump() : arg.value("description", "?"));
    errors_.push_back(text);
  } else if (method == "Runtime.exceptionThrown") {
    const Json& d = p.value("exceptionDetails", Json::object());
    errors_.push_back("exception: " + d.value("text", "") + " " +
                      (d.contains("exception") ? d["exception"].value("description", "") : ""));
  } else if (method == "Log.entryAdded" && p.contains("entry") && p["entry"].value("level", "") == "error") {
    errors_.push_back("log: " + p["entry"].value("text", "") + " " + p["entry"].value("url", ""));
  }
}

Json HeadlessBrowser::call(const std::string& session, const std::string& method, const Json& params,
                           std::string& why, double seconds) {
  long id;
  {
    std::lock_guard hold(lock_);
    id = nextId_++;
  }
  Json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  // Written without the lock: a full pipe can block this thread, and the reader needs the lock to
  // go on emptying the other pipe.
  if (!writeAll(toBrowser_, message.dump() + std::string(1, '\0'))) {
    why = method + ": the browser's pipe is closed";
    return nullptr;
  }
  std::unique_lock hold(lock_);
  // The condition is tested before the first wait, so a reply that came between the write and the
  // lock is not missed.
  const bool answered = arrived_.wait_for(hold, std::chrono::duration<double>(seconds),
                                          [&] { return gone_ || replies_.count(id); });
  if (!answered || !replies_.count(id)) {
    why = method + (gone_ ? ": the browser is gone" : ": no reply in time");
    return nullptr;
  }
  Json reply = std::move(replies_[id]);
  replies_.erase(id);
  if (reply.contains("error")) {
    why = method + ": " + reply["error"].dump();
    return nullptr;
  }
  // An absent result becomes an empty object, since callers take null for failure.
  return reply.value("result", Json::object());
}

std::string HeadlessBrowser::openPage(const std::string& url, std::string& why) {
  // The tab starts blank and gets its address last, so that errors from the page's first moments
  // are already watched.
  Json target = call("", "Target.createTarget", {{"url", "about:blank"}}, why);
  if (target.is_null()) return "";
  Json attached = call("", "Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, why);
  if (attached.is_null()) return "";
  const std::string session = attached["sessionId"];
  for (const char* domain : {"Runtime.enable", "Log.enable", "Page.enable"})
    if (call(session, domain, Json::object(), why).is_null()) return "";
  if (call(session, "Page.navigate", {{"url", url}}, why).is_null()) return "";
  return session;
}

Json HeadlessBrowser::evaluate(const std::string& session, const std::string& expression, std::string& why,
                               double seconds) {
  Json r = call(session, "Runtime.evaluate",
                {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, why, seconds + 5);
  if (r.is_null()) return nullptr;
  if (r.contains("exceptionDetails")) {
    why = "the page threw: " + r["exceptionDetails"].dump();
    return nullptr;
  }
  // An undefined or null value also comes back as null, but leaves `why` untouched.
  return r["result"].value("value", Json());
}

// Each look is one short evaluation: a look that fails (a busy renderer
// that does not answer in time, a page between two documents) is tried
// again until the deadline; only a browser that is gone ends the wait early.
Json HeadlessBrowser::waitFor(const std::string& session, const std::string& condition, std::string& why,
                              double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  // False values and exceptions both become null, so a condition on an element that does not exist
  // yet simply reads as not yet true.
  const std::string look = "(() => { try { const v = (" + condition + "); return v ? v : null; } catch (e) { return null; } })()";
  std::string lastWhy;
  for (;;) {
    const double left = std::chrono::duration<double>(end - Clock::now()).count();
    lastWhy.clear();
    // Late looks still get at least 1 s, to which evaluate() adds 5: with 0.2 s left the reply may
    // take 6 s, so the wait can end past its deadline.
    Json v = evaluate(session, look, lastWhy, std::max(left, 1.0));
    if (!v.is_null()) return v;
    {
      std::lock_guard hold(lock_);
      if (gone_) break;
    }
    if (Clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why = "still not so after " + std::to_string(seconds) + " s: " + condition + (lastWhy.empty() ? "" : " (" + lastWhy + ")");
  return nullptr;
}

bool HeadlessBrowser::mouse(const std::string& session, const char* type, double x, double y, std::string& why) {
  Json params = {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}};
  // A move carries no button, while a press also reports the left one as held. A click takes a
  // press and then a release, each its own call.
  if (std::strcmp(type, "mouseMoved") == 0) params["button"] = "none";
  if (std::strcmp(type, "mousePressed") == 0) params["buttons"] = 1;
  return !call(session, "Input.dispatchMouseEvent", params, why).is_null();
}

std::vector<std::string> HeadlessBrowser::errors() const {
  std::lock_guard hold(lock_);
  return errors_;
}

}  // namespace browser_test
