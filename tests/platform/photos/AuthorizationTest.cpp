// The photo library's authorisation: the device's state, the user's answer when
// not yet asked, and the handler's one call on a queue of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/DeviceSettings.h"
#include "foundation/RunLoop.h"
#include "photos/PHPhotoLibrary.h"

namespace {

struct AuthorizationCase {
  const char* name;
  long status;        // the device's state before the request
  long answer;        // what the user answers when asked
  long delivered;     // what the handler receives
  long statusAfter;   // the device's state after the request
};

const AuthorizationCase kCases[] = {
    {"NotAskedUserAllows", 0, 3, 3, 3},
    {"NotAskedUserDenies", 0, 2, 2, 2},
    {"NotAskedUserAllowsSome", 0, 4, 4, 4},
    {"NotAskedUserClosesThePrompt", 0, 0, 0, 0},
    {"Restricted", 1, 3, 1, 1},
    {"Denied", 2, 3, 2, 2},
    {"Authorized", 3, 2, 3, 3},
    {"Limited", 4, 3, 4, 4},
};

void PrintTo(const AuthorizationCase& c, std::ostream* os) { *os << c.name; }

class Authorization : public ::testing::TestWithParam<AuthorizationCase> {
 protected:
  void SetUp() override { fdn::DeviceSettings::reset(); }
  void TearDown() override { fdn::DeviceSettings::reset(); }
};

TEST_P(Authorization, DeliversTheStatusOnceOffTheCallersThread) {
  const AuthorizationCase& c = GetParam();
  fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationStatus, fdn::Value(c.status));
  fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationAnswer, fdn::Value(c.answer));
  ASSERT_EQ(PHPhotoLibrary::authorizationStatus(), c.status);

  std::mutex m;
  std::vector<long> delivered;
  std::thread::id handlerThread;
  PHPhotoLibrary::requestAuthorization(block([&](long status) {
    std::lock_guard lock(m);
    delivered.push_back(status);
    handlerThread = std::this_thread::get_id();
  }).get());
  auto calls = [&] {
    std::lock_guard lock(m);
    return delivered.size();
  };
  ASSERT_TRUE(NSRunLoop::main()->runUntil([&] { return calls() > 0; }, 10));
  // A late second call would show up while the main queue runs once more.
  NSRunLoop::main()->runOnce(0);
  std::lock_guard lock(m);
  EXPECT_EQ(delivered, std::vector<long>{c.delivered});
  EXPECT_NE(handlerThread, std::this_thread::get_id());
  EXPECT_EQ(PHPhotoLibrary::authorizationStatus(), c.statusAfter);
}

INSTANTIATE_TEST_SUITE_P(States, Authorization, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AuthorizationPrompt, IsAnsweredOnceForManyRequests) {
  fdn::DeviceSettings::reset();
  fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationAnswer, fdn::Value(3));
  std::atomic<int> allowed{0};
  for (int i = 0; i < 8; ++i)
    PHPhotoLibrary::requestAuthorization(block([&](long s) {
      if (s == PHAuthorizationStatusAuthorized) ++allowed;
    }).get());
  ASSERT_TRUE(NSRunLoop::main()->runUntil([&] { return allowed == 8; }, 10));
  // The answer is kept: a changed mind on the prompt no longer matters.
  fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationAnswer, fdn::Value(2));
  EXPECT_EQ(PHPhotoLibrary::settleAuthorization(), PHAuthorizationStatusAuthorized);
  fdn::DeviceSettings::reset();
}

}  // namespace
