// The single-request downloader: one shared instance, where files land, and a
// failure report for every download that does not end with a saved file.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "DownloaderManager/DefaultNames.h"
#include "DownloaderManager/DownloadErrors.h"
#include "DownloaderManager/DownloaderManager.h"
#include "DownloaderFixture.h"

namespace downloader_test {

// One call to the client, flattened; fields that a kind does not use keep zero or empty.
struct ManagerReport {
  std::string kind;
  float progress = 0;
  std::string path;
  long errorCode = 0;
};

// Keeps the calls in the order they came, without a lock, so they must arrive on the thread that
// runs the main loop and reads the list. ended() looks at the last report alone: a progress report
// after the finish would make it false again.
class ManagerClient : public NSObject {
  RT_DECLARE_CLASS(ManagerClient, NSObject)

 public:
  std::vector<ManagerReport> reports;
  bool ended() const {
    return !reports.empty() && (reports.back().kind == "finished" || reports.back().kind == "failed");
  }

 private:
  void progress(float p, NSURLSessionDownloadTask*) { reports.push_back({"progress", p, "", 0}); }
  void finished(NSString* path) { reports.push_back({"finished", 0, textOf(path), 0}); }
  // A failure without an error object is recorded as code 0, which matches no case that expects a
  // particular code.
  void failed(NSError* e) { reports.push_back({"failed", 0, "", e ? e->code() : 0}); }
};

// The selector strings make the connection, not the C++ method names, so their spelling has to
// stay exactly as it is.
RT_DEFINE_CLASS(ManagerClient) {
  b.method<&ManagerClient::progress>("videoDownloadeProgress:downloadTask:");
  b.method<&ManagerClient::finished>("videoDidFinishDownloaded:");
  b.method<&ManagerClient::failed>("videoDidFailDownloadWithError:");
}

// A client that answers the finish alone.
class FinishOnlyClient : public NSObject {
  RT_DECLARE_CLASS(FinishOnlyClient, NSObject)

 public:
  std::vector<std::string> finishedPaths;

 private:
  void finished(NSString* path) { finishedPaths.push_back(textOf(path)); }
};

// With one selector registered, progress and failure have no method to land in; the manager has to
// cope with that.
RT_DEFINE_CLASS(FinishOnlyClient) { b.method<&FinishOnlyClient::finished>("videoDidFinishDownloaded:"); }

namespace {

// The manager is one shared instance that outlives each test, so delegate and output path are
// reset on the way in and on the way out.
class ManagerTest : public DownloaderTest {
 protected:
  void SetUp() override {
    DownloaderTest::SetUp();
    manager_ = DownloaderManager::sharedDownloaderManager();
    managerClient_ = make<ManagerClient>();
    manager_->setDelegate(managerClient_);
    manager_->setOutputPath(nullptr);
  }
  void TearDown() override {
    // Unhooked before the base class tears down the client's surroundings, as the manager itself
    // lives on.
    manager_->setDelegate(nullptr);
    manager_->setOutputPath(nullptr);
    DownloaderTest::TearDown();
  }
  // True once a finish or failure came, false when the wait runs out. Reports are not cleared
  // between calls, so a second download in one test would count as ended at once.
  bool download(const std::string& address) {
    manager_->downloadVideoWithURL(NSURL::URLWithString(address));
    return runUntil([&] { return managerClient_->ended(); });
  }
  std::size_t count(const std::string& kind) const {
    std::size_t n = 0;
    for (const auto& r : managerClient_->reports) n += r.kind == kind;
    return n;
  }

  DownloaderManager* manager_ = nullptr;
  Ref<ManagerClient> managerClient_;
};

TEST_F(ManagerTest, EveryWayToGetADownloaderGivesTheSharedOne) {
  EXPECT_EQ(DownloaderManager::sharedDownloaderManager(), manager_);
  EXPECT_EQ(DownloaderManager::allocWithZone(nullptr), manager_);
  EXPECT_EQ(manager_->copyWithZone(nullptr).get(), manager_);
}

TEST_F(ManagerTest, SavesAtTheOutputPathAskingForTheWholeFileFromByteZero) {
  std::string output = documentsDevicePath("saved.mp4");
  manager_->setOutputPath(ns(output));
  ASSERT_TRUE(download(url("/three.bin")));
  ASSERT_EQ(count("finished"), 1u);
  EXPECT_EQ(managerClient_->reports.back().path, output);
  EXPECT_TRUE(readFile(host(output)) == three_);
  // Progress may repeat a value but not fall back, and has to end at exactly 1, which also proves
  // that at least one progress report came.
  float last = 0;
  for (const auto& r : managerClient_->reports) {
    if (r.kind != "progress") continue;
    EXPECT_GE(r.progress, last);
    EXPECT_LE(r.progress, 1.0f);
    last = r.progress;
  }
  EXPECT_EQ(last, 1.0f);
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].range, "bytes=0-");
}

TEST_F(ManagerTest, AClientThatAnswersOnlyTheFinishStillHearsIt) {
  auto client = make<FinishOnlyClient>();
  manager_->setDelegate(client);
  std::string output = documentsDevicePath("finish-only.mp4");
  manager_->setOutputPath(ns(output));
  manager_->downloadVideoWithURL(NSURL::URLWithString(url("/three.bin")));
  // Waits on this client's own list: download() watches managerClient_, which is no longer the
  // delegate and would hear nothing.
  ASSERT_TRUE(runUntil([&] { return !client->finishedPaths.empty(); }));
  // Lets a second finish already posted arrive, so the comparison with a single path would catch
  // it.
  drainMainQueue();
  EXPECT_EQ(client->finishedPaths, std::vector<std::string>{output});
  EXPECT_TRUE(readFile(host(output)) == three_);
}

TEST_F(ManagerTest, DefaultNamesGetASuffixWhenTheNameIsTaken) {
  // Take the names of the next few seconds, so the download finds its name taken.
  auto now = NSDate::date();
  std::vector<std::string> taken;
  // Several seconds are covered because the clock may move on before the name is chosen: starting
  // at second 100, the names of 100 to 104 are taken.
  for (int s = 0; s < 5; ++s) {
    auto path = qd::timestampPath(NSDate::dateWithTimeIntervalSince1970(now->timeIntervalSince1970() + s));
    writeFile(host(path->str()), "taken");
    taken.push_back(path->str());
  }
  ASSERT_TRUE(download(url("/small.bin")));
  ASSERT_EQ(count("finished"), 1u);
  std::string path = managerClient_->reports.back().path;
  bool suffixed = false;
  // The last four characters, ".mp4", are cut and the suffix put before the extension: "a.mp4"
  // becomes "a-1.mp4".
  for (const std::string& t : taken) suffixed |= path == t.substr(0, t.size() - 4) + "-1.mp4";
  EXPECT_TRUE(suffixed) << path;
  EXPECT_TRUE(readFile(host(path)) == small_);
  for (const std::string& t : taken) EXPECT_EQ(readFile(host(t)), "taken");
}

// One way to fail. outputExists both plants a file at the output path and says whether one must be
// there afterwards; without a fault, the path or the planted file causes the failure.
struct FailureCase {
  const char* name;
  std::optional<media_server::Fault> fault;
  const char* path;
  bool outputExists;
  long code;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ManagerFailureTest : public ManagerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ManagerFailureTest, ReportsOneFailureInsteadOfTheFinish) {
  const FailureCase& c = GetParam();
  if (c.fault) server_->set_fault(c.path, *c.fault);
  std::string output = documentsDevicePath("fail.mp4");
  if (c.outputExists) writeFile(host(output), "kept");
  manager_->setOutputPath(ns(output));
  ASSERT_TRUE(download(url(c.path)));
  // Anything posted behind the first failure is delivered before counting, so a late finish or
  // second failure shows.
  drainMainQueue();
  EXPECT_EQ(count("finished"), 0u);
  ASSERT_EQ(count("failed"), 1u);
  EXPECT_EQ(managerClient_->reports.back().kind, "failed");
  EXPECT_EQ(managerClient_->reports.back().errorCode, c.code);
  EXPECT_EQ(std::filesystem::exists(host(output)), c.outputExists);
  if (c.outputExists) {
    EXPECT_EQ(readFile(host(output)), "kept");
  }
}

// small.bin has 5000 bytes, so dropping after 1000 cuts the body with 4000 still owed.
// DestinationTaken gets a sound reply and fails only at the move.
INSTANTIATE_TEST_SUITE_P(
    Failures, ManagerFailureTest,
    ::testing::Values(FailureCase{"NotFound", std::nullopt, "/nothing-here.bin", false, qd::kDownloadErrorBadStatus},
                      FailureCase{"ServerError", media_server::server_error(503, -1), "/small.bin", false,
                                  qd::kDownloadErrorBadStatus},
                      FailureCase{"DroppedMidBody", media_server::drop_after(1000), "/small.bin", false,
                                  qd::kDownloadErrorTransferFailed},
                      FailureCase{"DestinationTaken", std::nullopt, "/small.bin", true, qd::kDownloadErrorMoveFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// One reply whose body ends with the connection and states no length.
class LengthlessServer {
 public:
  // Port 0 lets the system choose a free one, which getsockname reads back for url(). The socket
  // listens before the thread starts, so a client can connect before accept is reached.
  explicit LengthlessServer(std::string body) : body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serveOne(); });
  }
  // The shutdown wakes an accept that no client ever reached, so the join can return; the
  // descriptor is closed only after the thread has stopped using it.
  ~LengthlessServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/stream.bin"; }

 private:
  void serveOne() {
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::string request;
    char buf[4096];
    // Searches all that has been gathered, since the blank line ending the headers may be split
    // between two reads.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // With no Content-Length, closing the connection is what marks the end of the body.
    std::string reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body_;
    ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(c);
  }
  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(ManagerTest, ProgressStaysWithinZeroAndOneWhenTheServerStatesNoLength) {
  LengthlessServer lengthless(patternBytes(300000, 5));
  std::string output = documentsDevicePath("lengthless.mp4");
  manager_->setOutputPath(ns(output));
  ASSERT_TRUE(download(lengthless.url()));
  ASSERT_EQ(count("finished"), 1u);
  // Without a stated length there is no total to divide by, so each reported value is checked
  // against both bounds.
  for (const auto& r : managerClient_->reports) {
    if (r.kind == "progress") {
      EXPECT_TRUE(r.progress >= 0.0f && r.progress <= 1.0f) << r.progress;
    }
  }
  EXPECT_EQ(readFile(host(output)).size(), 300000u);
}

}  // namespace
}  // namespace downloader_test
