// A run cut at any moment lets go of everything it made: the unit, its probe,
// the center and the center's session (which holds the center as its
// delegate until it is invalidated), whatever the moment of the cut.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

#include "DownloaderFixture.h"
#include "foundation/Dispatch.h"
#include "substrate/Substrate.h"

namespace downloader_test {
namespace {

// The two moments of a center that only a hook can reach: its start, and its
// first session being made, the last step before a range goes out.
struct CenterWatch {
  std::mutex lock;
  Weak<QDFileMultiDownloadCenter> center;  // the last center started
  std::function<void()> atStart;           // run once, before the start
  std::function<void()> atSession;         // run once, before a session is made
  std::mutex sessionGate;
};

CenterWatch& watch() {
  static CenterWatch w;
  return w;
}

std::function<void()> take(std::function<void()>& slot) {
  std::lock_guard hold(watch().lock);
  return std::exchange(slot, nullptr);
}

void (*origStart)(id, SEL, long long, NSURL*, NSString*);
void watchedStart(id self, SEL cmd, long long length, NSURL* url, NSString* path) {
  {
    std::lock_guard hold(watch().lock);
    watch().center = Weak<QDFileMultiDownloadCenter>(static_cast<QDFileMultiDownloadCenter*>(self));
  }
  if (auto cut = take(watch().atStart)) cut();
  origStart(self, cmd, length, url, path);
}

Ref<NSURLSession> (*origSession)(id, SEL);
Ref<NSURLSession> watchedSession(id self, SEL cmd) {
  {
    // Ranges asked for at once wait here until the cut is done, so no
    // session is made before it.
    std::lock_guard through(watch().sessionGate);
    if (auto cut = take(watch().atSession)) cut();
  }
  return origSession(self, cmd);
}

void installWatch() {
  static std::once_flag once;
  std::call_once(once, [] {
    Class c = QDFileMultiDownloadCenter::runtimeClass();
    ASSERT_TRUE(MSHookMessageEx(c, sel("multiDownloadWithFileLength:url:filePath:"), &watchedStart, &origStart));
    ASSERT_TRUE(MSHookMessageEx(c, sel("session"), &watchedSession, &origSession));
  });
}

enum class Cut {
  BeforeTheProbeAnswers,  // the HEAD is held by the server
  AsTheCenterStarts,      // the center is made, nothing asked yet
  AsTheSessionIsMade,     // a range is about to go out, no session yet
  WhileRangesRun,         // the ranges are held by the server
  AfterTheFinish,
  AfterAFailure,
};

struct CutCase {
  const char* name;
  Cut cut;
  std::optional<media_server::Fault> fault;  // of the file's requests
};

media_server::Fault held(media_server::FaultScope scope) {
  return media_server::only_on(media_server::fault_of(media_server::FaultKind::Held), scope);
}

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutRunTest : public DownloaderTest, public ::testing::WithParamInterface<CutCase> {
 protected:
  void SetUp() override {
    DownloaderTest::SetUp();
    installWatch();
  }

  // Cuts `unit` on the main thread from a thread of the download, and waits
  // there until the cut is done, so the download goes on from the very moment
  // it was cut at.
  static std::function<void()> cutFromTheDownload(const Ref<QDFileMultiDownloadUnit>& unit, bool& cut) {
    return [unit, &cut] {
      auto done = std::make_shared<std::promise<void>>();
      dispatch_async(dispatch_get_main_queue(), [unit, done, &cut] {
        unit->cancel();
        cut = true;
        done->set_value();
      });
      done->get_future().wait_for(std::chrono::seconds(10));
    };
  }
};

TEST_P(CutRunTest, LetsTheCenterAndItsSessionGo) {
  const CutCase& c = GetParam();
  const std::string path = "/three.bin";
  if (c.fault) server_->set_fault(path, *c.fault);

  std::string output = documentsDevicePath("cut.mp4");
  auto unit = QDFileMultiDownloadUnit::initWithURL(NSURL::URLWithString(url(path)).get());
  unit->setDelegate(client_);
  unit->setOutputPath(ns(output));
  bool cut = false;
  {
    std::lock_guard hold(watch().lock);
    watch().center = nullptr;
    if (c.cut == Cut::AsTheCenterStarts) watch().atStart = cutFromTheDownload(unit, cut);
    if (c.cut == Cut::AsTheSessionIsMade) watch().atSession = cutFromTheDownload(unit, cut);
  }
  unit->startMultiDownload();

  switch (c.cut) {
    case Cut::BeforeTheProbeAnswers:
      ASSERT_TRUE(runUntil([&] { return server_->held_replies() >= 1; }));
      unit->cancel();
      break;
    case Cut::AsTheCenterStarts:
    case Cut::AsTheSessionIsMade:
      ASSERT_TRUE(runUntil([&] { return cut; }));
      break;
    case Cut::WhileRangesRun:
      ASSERT_TRUE(runUntil([&] { return server_->held_replies() >= 1; }));
      unit->cancel();
      break;
    case Cut::AfterTheFinish:
    case Cut::AfterAFailure:
      ASSERT_TRUE(runUntilEnded());
      unit->cancel();
      break;
  }
  EXPECT_EQ(unit->state(), c.cut == Cut::AfterTheFinish  ? QDFileMultiDownloadUnit::State::Finished
                           : c.cut == Cut::AfterAFailure ? QDFileMultiDownloadUnit::State::Failed
                                                         : QDFileMultiDownloadUnit::State::Cancelled);
  {
    std::lock_guard hold(watch().lock);
    watch().atStart = nullptr;
    watch().atSession = nullptr;
  }
  Weak<QDFileMultiDownloadUnit> unitLeft(unit);
  unit = nullptr;
  server_->release_held();
  Weak<QDFileMultiDownloadCenter> centerLeft;
  {
    std::lock_guard hold(watch().lock);
    centerLeft = watch().center;
  }
  EXPECT_TRUE(runUntil([&] { return !centerLeft.lock(); }, 10)) << "the center outlived its run";
  EXPECT_TRUE(runUntil([&] { return !unitLeft.lock(); }, 10)) << "the unit outlived its run";
  drainMainQueue();
  EXPECT_EQ(std::filesystem::exists(host(output)), c.cut == Cut::AfterTheFinish);
}

INSTANTIATE_TEST_SUITE_P(Moments, CutRunTest,
                         ::testing::Values(
                             CutCase{"BeforeTheProbeAnswers", Cut::BeforeTheProbeAnswers,
                                     held(media_server::FaultScope::Head)},
                             CutCase{"AsTheCenterStarts", Cut::AsTheCenterStarts, std::nullopt},
                             CutCase{"AsTheSessionIsMade", Cut::AsTheSessionIsMade, std::nullopt},
                             // A server without ranges: the one whole-file request makes the session.
                             CutCase{"AsTheWholeFileSessionIsMade", Cut::AsTheSessionIsMade,
                                     media_server::fault_of(media_server::FaultKind::NoRanges)},
                             CutCase{"WhileRangesRun", Cut::WhileRangesRun, held(media_server::FaultScope::Get)},
                             CutCase{"AfterTheFinish", Cut::AfterTheFinish, std::nullopt},
                             CutCase{"AfterAFailure", Cut::AfterAFailure,
                                     media_server::fault_of(media_server::FaultKind::MissingContentRange)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
