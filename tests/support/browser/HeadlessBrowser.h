// A headless Chromium for tests (Debian's `chromium`, found on PATH), driven
// through its DevTools protocol over a pipe: no port of its own, nothing but
// the pages it is sent to.
//
//   if (HeadlessBrowser::find().empty()) GTEST_SKIP() << "no browser installed";
//   std::string why;
//   auto browser = HeadlessBrowser::launch(why);
//   auto tab = browser->openPage("http://127.0.0.1:1234/", why);
//   Json title = browser->evaluate(tab, "document.title", why);
//   browser->errors();   // what reached the console as an error
//
// Each call waits, bounded, for its reply. Thread-safety: one test thread
// calls; a reader thread of its own takes the browser's messages.
#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace browser_test {

using Json = nlohmann::json;

class HeadlessBrowser {
 public:
  // The browser's program on PATH, or "" when none is installed.
  static std::string find();
  // Starts the browser with a fresh profile; nil with `why` on failure.
  static std::unique_ptr<HeadlessBrowser> launch(std::string& why);
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // A protocol command (to a page's session, or to the browser with "");
  // its result, or null with `why` (its error, or no reply in `seconds`).
  Json call(const std::string& session, const std::string& method, const Json& params, std::string& why,
            double seconds = 30);
  // A new tab at `url`, its console and errors watched; its session id, or "".
  std::string openPage(const std::string& url, std::string& why);
  // The value of a JavaScript expression in the page (a promise is awaited).
  Json evaluate(const std::string& session, const std::string& expression, std::string& why,
                double seconds = 30);
  // The value of `condition` once it is truthy, looked at every 50 ms for up
  // to `seconds` (on this side's clock: a page the machine keeps from running
  // for a while only makes a look late); null when it never is.
  Json waitFor(const std::string& session, const std::string& condition, std::string& why, double seconds);
  // A press of the left mouse button at a point of the page's viewport.
  bool mouse(const std::string& session, const char* type, double x, double y, std::string& why);

  // Console errors, uncaught exceptions and failed loads seen so far.
  std::vector<std::string> errors() const;

 private:
  HeadlessBrowser() = default;
  void readMessages();
  void handle(const Json& message);

  int pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  std::string profile_;
  std::thread reader_;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::map<long, Json> replies_;
  std::vector<std::string> errors_;
  bool gone_ = false;
  long nextId_ = 1;
};

}  // namespace browser_test
