/*
 * Lets a test break a download after an exact number of ranges and then check what was kept and
 * what the next run asks for. Each line the server logs reaches onRequestLogged, which counts the
 * ranges of one path sent in full and sets the fault armed by faultAfterRanges when the count is
 * met. Logging happens on connection threads, so the counting state is guarded by lock_. Between
 * two runs, forgetRequests marks the connections used so far, and both the counting and
 * rangesAsked then pass over them.
 */
#include "ResumeFixture.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "DownloaderManager/ByteRanges.h"
#include "DownloaderManager/DownloadSettings.h"
#include "foundation/core/DevicePath.h"

namespace downloader_test {

namespace {

// From a log line such as
//   127.0.0.1:5 #2 "GET /three.bin" range="bytes=0-10485759" 206 10485760
// whether it is a GET of `path` answered with every byte of its range.
// The connection a log line names ("#2"), 0 when it names none.
std::uint64_t connectionOf(const std::string& line) {
  auto at = line.find(" #");
  unsigned long long id = 0;
  return at != std::string::npos && std::sscanf(line.c_str() + at, " #%llu", &id) == 1 ? id : 0;
}

bool rangeSentWhole(const std::string& line, const std::string& path) {
  auto named = line.find("\"GET " + path);
  if (named == std::string::npos) return false;
  // Skips the five characters of "GET and its space, then the path. Only a closing quote or a
  // query may follow, so that /three.bin does not match /three.bin2.
  char after = line[named + 5 + path.size()];
  if (after != '"' && after != '?') return false;
  auto at = line.find("range=\"bytes=");
  if (at == std::string::npos) return false;
  long long first = 0, last = 0, sent = 0;
  int status = 0;
  // An open-ended range such as bytes=5- has no last byte to read, so fewer than four values match
  // and the line is not counted.
  if (std::sscanf(line.c_str() + at, "range=\"bytes=%lld-%lld\" %d %lld", &first, &last, &status, &sent) != 4) {
    return false;
  }
  // Both ends are inclusive: bytes=0-10485759 is whole at 10485760 bytes. A 200 or a body cut
  // short does not count.
  return status == 206 && sent == last - first + 1;
}

}  // namespace

// The partial file and its state must exist together or not at all, and every byte the state
// claims must equal the served one. Bytes it does not claim are not compared.
void expectNoPartialOrAResumableOne(const std::string& output, const std::string& served) {
  std::filesystem::path partial = fdn::toHost(output);
  qd::LoadedState loaded = qd::ResumeStateFile(output).load();
  EXPECT_EQ(std::filesystem::exists(partial), loaded.state.has_value()) << "a partial file without its state, or a "
                                                                           "state without its file ("
                                                                        << loaded.error << ")";
  if (!loaded.state) return;
  std::string bytes = readFile(partial);
  ASSERT_EQ(bytes.size(), served.size());
  for (const auto& run : loaded.state->written) {
    for (std::size_t i = run.first; i <= run.last; ++i) {
      qd::ByteRange r = qd::rangeAt(static_cast<long long>(served.size()), static_cast<long long>(i));
      auto first = static_cast<std::size_t>(r.first), length = static_cast<std::size_t>(r.length());
      EXPECT_TRUE(bytes.compare(first, length, served, first, length) == 0) << "range " << i << " is held but wrong";
    }
  }
  for (const auto& begun : loaded.state->partial) {
    qd::ByteRange r = qd::rangeAt(static_cast<long long>(served.size()), static_cast<long long>(begun.index));
    auto first = static_cast<std::size_t>(r.first), length = static_cast<std::size_t>(begun.bytes);
    EXPECT_TRUE(bytes.compare(first, length, served, first, length) == 0)
        << "the first " << begun.bytes << " bytes of range " << begun.index << " are held but wrong";
  }
}

void ResumeTest::SetUp() {
  DownloaderTest::SetUp();
  // The log callback can only be given when a server starts, so the base class's server is
  // replaced by one that has it.
  server_.reset();
  media_server::ServerOptions options;
  options.root = (dir_ / "www").string();
  options.log = [this](const std::string& line) { onRequestLogged(line); };
  auto started = media_server::MediaServer::start(options);
  ASSERT_TRUE(started.server) << started.error;
  server_ = std::move(started.server);
  {
    std::lock_guard hold(lock_);
    logged_ = server_.get();
  }
  qd::DownloadSettings settings = qd::downloadSettings();
  // With one connection the ranges follow one another, which makes "after N ranges" an exact
  // point.
  settings.connectionsPerHost = 1;
  qd::setDownloadSettings(settings);
}

void ResumeTest::TearDown() {
  {
    std::lock_guard hold(lock_);
    // Cleared before the base class tears down: a callback still waiting in onRequestLogged then
    // finds null and leaves the server alone.
    logged_ = nullptr;
  }
  DownloaderTest::TearDown();
}

// Calling it again starts a new count. The count is raised before it is compared, so ranges must
// be at least 1; an empty ready means no wait.
void ResumeTest::faultAfterRanges(const std::string& path, int ranges, media_server::Fault fault,
                                  std::function<bool()> ready) {
  std::lock_guard hold(lock_);
  faultPath_ = path;
  rangesBeforeFault_ = ranges;
  rangesSent_ = 0;
  fault_ = std::move(fault);
  ready_ = std::move(ready);
}

// On the connection's thread, before it reads its next request: with one
// connection, the fault is in force for the next range.
void ResumeTest::onRequestLogged(const std::string& line) {
  std::function<bool()> ready;
  {
    std::lock_guard hold(lock_);
    if (!logged_ || rangesBeforeFault_ < 0 || !rangeSentWhole(line, faultPath_)) return;
    if (forgottenConnections_.contains(connectionOf(line))) return;  // a late reply to an earlier run
    // Equality makes the fault fire once, at the exact count; later ranges do not set it again.
    if (++rangesSent_ != rangesBeforeFault_) return;
    // Copied out so that it runs without lock_, which other threads, or ready itself, may need
    // meanwhile.
    ready = ready_;
  }
  // The client's next request waits in the socket meanwhile.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // After 30 seconds the fault is set even if ready never came true.
  while (ready && !ready() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard hold(lock_);
  if (logged_) logged_->set_fault(faultPath_, fault_);
}

// An earlier run's reply may be logged after this call, so its connection number is remembered.
// Requests a later run sent over the same connection would be passed over too.
void ResumeTest::forgetRequests() {
  auto requests = server_->requests();
  std::lock_guard hold(lock_);
  for (const auto& r : requests) forgottenConnections_.insert(r.connection);
  server_->reset_counters();
}

// Gives the first byte of each range asked; a multiset, so a range asked twice shows twice. A GET
// of bytes=0-0 counts as 0.
std::multiset<long long> ResumeTest::rangesAsked(const std::string& path) const {
  std::multiset<long long> firsts;
  auto requests = server_->requests();
  std::lock_guard hold(lock_);
  for (const auto& r : requests) {
    if (forgottenConnections_.contains(r.connection)) continue;
    long long first = 0;
    if (r.method == "GET" && r.path == path && std::sscanf(r.range.c_str(), "bytes=%lld-", &first) == 1) {
      firsts.insert(first);
    }
  }
  return firsts;
}

std::string ResumeTest::describeRequests() const {
  std::string out;
  for (const auto& r : server_->requests()) {
    out += "\n  #" + std::to_string(r.connection) + " " + r.method + " " + r.path + " " + r.range + " " +
           std::to_string(r.status) + " " + std::to_string(r.body_bytes);
  }
  return out;
}

// Named by first byte, to compare with rangesAsked. Of four ranges with run 1-2 held, 0 and 3 *
// kRangeSize remain.
std::set<long long> ResumeTest::rangesMissing(long long total, const std::vector<qd::IndexRun>& held) {
  std::set<long long> missing;
  for (long long i = 0; i < qd::rangeCount(total); ++i) missing.insert(i * qd::kRangeSize);
  for (const auto& run : held) {
    for (std::size_t i = run.first; i <= run.last; ++i) missing.erase(static_cast<long long>(i) * qd::kRangeSize);
  }
  return missing;
}

std::optional<qd::ResumeState> ResumeTest::stateOf(const std::string& output) const {
  return qd::ResumeStateFile(output).load().state;
}

}  // namespace downloader_test
