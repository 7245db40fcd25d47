// A served folder, a fault server on it, and a way to run one transfer to its end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestFiles.h"
#include "media_server/MediaServer.h"
#include "net/engine/Session.h"

namespace net_test {

using test_files::patternBytes;
using test_files::readFile;
using test_files::writeFile;

// What one transfer reported, gathered across threads.
struct Recorder {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<net::Progress> progress;
  std::optional<net::Response> response_seen;
  std::optional<net::Outcome> outcome;
  int completions = 0;

  net::TransferCallbacks callbacks();
  // Bounded wait for on_complete; false when it never came.
  bool wait(std::chrono::seconds bound = std::chrono::seconds(20));
  bool progressed();
  bool wait_for_progress(std::chrono::seconds bound = std::chrono::seconds(20));
};

// Waits until pred holds, checking whenever `wake` is notified or every few ms; bounded.
bool run_until(const std::function<bool()>& pred, std::chrono::seconds bound = std::chrono::seconds(20));

// Shuts the session down when a test body ends, early returns included, so
// callbacks never outlive the locals they capture. Declare it after them.
class SessionStopper {
 public:
  explicit SessionStopper(std::unique_ptr<net::Session>& session) : session_(session) {}
  ~SessionStopper() {
    if (session_) session_->shutdown();
  }
  SessionStopper(const SessionStopper&) = delete;
  SessionStopper& operator=(const SessionStopper&) = delete;

 private:
  std::unique_ptr<net::Session>& session_;
};

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A recorder that lives as long as the test, so a callback that comes after
  // a failed assertion still lands somewhere valid.
  Recorder& recorder();
  // Replaces the session with one made from these settings.
  void use_settings(net::Settings settings);
  net::Request get(const std::string& path) const;
  // Runs a transfer to completion (bounded) and returns what it reported.
  net::Outcome run(net::Request request, Recorder* recorder = nullptr);

  test_files::TempFolder dir_{"net-test"};  // first: gone after all that may use it
  std::string small_;  // contents of small.bin
  std::string big_;    // contents of big.bin
  std::vector<std::unique_ptr<Recorder>> recorders_;
  std::unique_ptr<media_server::MediaServer> server_;
  std::unique_ptr<net::Session> session_;  // declared last: gone before what its callbacks touch
};

}  // namespace net_test
