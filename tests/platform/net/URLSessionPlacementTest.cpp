// Download tasks whose body goes into the client's own file at an offset:
// only a reply the client accepts writes there, every other byte of the file
// stays, a refused reply goes to the task's own file, and a cut one leaves
// its bytes in place and no resume data. Each count the task tells as landed
// is in the file by then.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "TestFiles.h"
#include "foundation/NSFileHandle.h"
#include "foundation/core/DevicePath.h"
#include "net/NSURLError.h"
#include "net/NSURLResponse.h"
#include "URLSessionFixture.h"

namespace net_test {
namespace {

constexpr long long kOffset = 5000;            // where the body lands in the client's file
constexpr std::size_t kFileSize = 400'000;     // the client's file, longer than the body
constexpr const char* kAsked = "bytes=1000-300999";

struct PlacementCase {
  const char* name;
  std::optional<media_server::Fault> fault;
  bool accepts;       // what the client says of the reply
  long errorCode;     // of the task; 0: it succeeds
  long long placed;   // body bytes in the client's file
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class UrlSessionPlacementTest : public UrlSessionTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(UrlSessionPlacementTest, OnlyAnAcceptedReplyWritesIntoTheClientsFile) {
  const PlacementCase& c = GetParam();
  if (c.fault) server_->set_fault("/big.bin", *c.fault);
  const std::string device = fdn::device::documentsDir() + "/placed.bin";
  const std::string host = fdn::toHost(device);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  const std::string before(kFileSize, 'x');
  test_files::writeFile(host, before);
  int fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto file = make<NSFileHandle>(fd, device);

  auto s = session();
  auto asked = request("/big.bin");
  asked->setValue(ns(kAsked), ns("Range"));
  NSURLSessionBodyPlacement placement;
  placement.file = file;
  placement.offset = kOffset;
  std::atomic<long> seen{0};
  placement.accepts = [&seen, accepts = c.accepts](NSHTTPURLResponse* reply) {
    seen.store(reply ? reply->statusCode() : -1);
    return accepts;
  };
  // Read back at once, on the network thread: the file must hold what is told.
  std::mutex landedLock;
  std::vector<long long> landed;
  bool landedInFile = true;
  int reader = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  placement.landed = [&](long long count) {
    std::string there(static_cast<std::size_t>(count), '\0');
    bool read = ::pread(reader, there.data(), there.size(), kOffset) == static_cast<ssize_t>(there.size());
    std::lock_guard hold(landedLock);
    landed.push_back(count);
    landedInFile = landedInFile && read && there == big_.substr(1000, there.size());
  };
  auto task = s->downloadTaskWithRequest(asked, placement);
  ASSERT_TRUE(task);
  // The task writes through a descriptor of its own.
  file->tryClose();
  task->resume();
  ASSERT_TRUE(runUntil([&] { return delegate_->has("completed"); }));
  EXPECT_EQ(seen.load(), 206);
  EXPECT_EQ(delegate_->eventsOf("completed")[0].errorCode, c.errorCode);
  EXPECT_EQ(task->bodyPlaced(), c.accepts);

  std::string expected = before;
  expected.replace(static_cast<std::size_t>(kOffset), static_cast<std::size_t>(c.placed),
                   big_.substr(1000, static_cast<std::size_t>(c.placed)));
  EXPECT_TRUE(test_files::readFile(host) == expected) << "bytes outside the body changed, or the body is not there";
  if (c.accepts) {
    EXPECT_EQ(task->countOfBytesReceived(), c.placed);
  }
  {
    std::lock_guard hold(landedLock);
    EXPECT_TRUE(std::is_sorted(landed.begin(), landed.end()));
    EXPECT_EQ(landed.empty() ? 0 : landed.back(), c.accepts ? c.placed : 0) << "the last count told as landed";
    EXPECT_TRUE(landedInFile) << "a count was told before its bytes were in the file";
  }
  ::close(reader);
  auto finished = delegate_->eventsOf("finished");
  if (c.errorCode == 0) {
    ASSERT_EQ(finished.size(), 1u);
    // The client's file is named, and stays; a refused body is in a file of the task's own.
    EXPECT_TRUE(finished[0].fileBytes == (c.accepts ? expected : big_.substr(1000, 300000)));
    EXPECT_TRUE(std::filesystem::exists(host));
  } else {
    EXPECT_TRUE(finished.empty());
  }
  EXPECT_FALSE(task->resumeData()) << "the client knows how far the body reached";
  EXPECT_TRUE(tmpFiles().empty()) << "a file stayed in tmp";
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UrlSessionPlacementTest,
    ::testing::Values(PlacementCase{"Accepted", std::nullopt, true, 0, 300000},
                      PlacementCase{"Refused", std::nullopt, false, 0, 0},
                      PlacementCase{"AcceptedAndCut", media_server::drop_after(100000), true,
                                    NSURLErrorNetworkConnectionLost, 100000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace net_test
