// A lock a run holds for its life: taken once its owner is gone, and waited
// for while its owner is ending (killed, its last writes still going to
// disk), never taken from an owner that lives on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EndingProcess.h"
#include "TempFolder.h"
#include "WorkLock.h"

namespace {

namespace fs = std::filesystem;
using work_lock::WorkLock;

// One process as its stat and status text under /proc would show it, with the verdict endingFrom
// must reach from the two.
struct ProcCase {
  const char* name;
  const char* stat;
  const char* status;
  bool ending;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by name instead of
// as raw bytes.
void PrintTo(const ProcCase& c, std::ostream* os) { *os << c.name; }

// Both pending masks are zero here, so in a case that uses this text a verdict of ending can come
// only from the stat line.
constexpr const char* kQuiet = "Name:\tfetchling\nSigQ:\t0/63432\nSigPnd:\t0000000000000000\nShdPnd:\t0000000000000000\n";

class EndingFrom : public ::testing::TestWithParam<ProcCase> {};

TEST_P(EndingFrom, ReadsTheFlagsAndThePendingKill) {
  const ProcCase& c = GetParam();
  EXPECT_EQ(work_lock::endingFrom(c.stat, c.status), c.ending);
}

// The flags are the seventh value after the last closing parenthesis: 4194560 while running,
// 4194564 in the exit, a difference of the one bit worth 4. In the pending masks signal n is bit
// n-1, so 0x100 is signal 9, SIGKILL, while 0x2 and 0x4000 are signals 2 and 15 and must not
// count. The kill may sit in either mask. A name can hold parentheses and spaces, so counting from
// the first closing one would shift the values.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndingFrom,
    ::testing::Values(
        ProcCase{"Running", "4280 (fetchling-downl) S 1 4280 4280 0 -1 4194560 512 0 0 0", kQuiet, false},
        ProcCase{"InItsExit", "4280 (fetchling-downl) D 1 4280 4280 0 -1 4194564 512 0 0 0", kQuiet, true},
        ProcCase{"KilledInAFlush", "4280 (fetchling-downl) D 1 4280 4280 0 -1 4194560 512 0 0 0",
                 "Name:\tfetchling\nSigPnd:\t0000000000000100\nShdPnd:\t0000000000000000\n", true},
        ProcCase{"KilledWithItsGroup", "4280 (x) D 1 4280 4280 0 -1 4194560",
                 "SigPnd:\t0000000000000000\nShdPnd:\t0000000000000100\n", true},
        ProcCase{"AnotherSignalPending", "4280 (x) S 1 4280 4280 0 -1 4194560",
                 "SigPnd:\t0000000000000002\nShdPnd:\t0000000000004000\n", false},
        ProcCase{"ANameWithParenthesesAndSpaces", "4280 (a) b (c) D 1 4280 4280 0 -1 4194564", kQuiet, true},
        ProcCase{"NothingReadable", "", "", false},
        ProcCase{"FlagsThatAreNotANumber", "4280 (x) S 1 4280 4280 0 -1 4x", kQuiet, false}),
    [](const auto& info) { return std::string(info.param.name); });

class WorkLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lock_ = (dir_ / "run.lock").string();
  }
  void TearDown() override {
    // The test matters because kill with -1 would signal every process the user may signal. The
    // waitpid reaps the child, also when it has already ended by itself.
    if (owner_ > 0) {
      ::kill(owner_, SIGKILL);
      ::waitpid(owner_, nullptr, 0);
    }
  }

  // A process that holds the lock, then ends by itself after `life`.
  void startOwner(std::chrono::milliseconds life) {
    // The child sends one byte once it has tried for the lock, so the parent goes on only when the
    // outcome is known.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    owner_ = ::fork();
    ASSERT_GE(owner_, 0);
    if (owner_ == 0) {
      ::close(ready[0]);
      // Stays in scope until _exit, which runs no destructors: the lock ends with the process, not
      // by an orderly release.
      auto held = WorkLock::make(lock_);
      char byte = held ? 1 : 0;
      (void)!::write(ready[1], &byte, 1);
      ::usleep(static_cast<useconds_t>(life.count() * 1000));
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // With the parent's write end closed, a child that dies before writing makes this read return
    // 0 instead of blocking.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, 1) << "the owner could not take the lock";
  }

  // A /proc of one process, the owner, that says it is ending.
  std::string procSayingTheOwnerEnds() {
    // Needs owner_, so startOwner has to run first.
    fs::path proc = dir_ / "proc" / std::to_string(owner_);
    fs::create_directories(proc);
    std::ofstream(proc / "stat") << owner_ << " (owner) D 1 1 1 0 -1 4194564 0 0 0 0\n";
    std::ofstream(proc / "status") << kQuiet;
    return (dir_ / "proc").string();
  }

  test_files::TempFolder dir_{"work-lock"};
  std::string lock_;
  pid_t owner_ = -1;
};

// The real owner only sleeps, so the made-up proc folder is what reports it as ending. It exits
// about 300 ms after taking the lock, far inside the 60 second limit.
TEST_F(WorkLockTest, AnOwnerThatIsEndingIsWaitedFor) {
  startOwner(std::chrono::milliseconds(300));
  EXPECT_EQ(WorkLock::ownerOf(lock_), owner_);
  ASSERT_EQ(WorkLock::tryTakeLeft(lock_), nullptr) << "a held lock was taken";
  auto taken = WorkLock::tryTakeLeftOnceEnded(lock_, std::chrono::seconds(60), procSayingTheOwnerEnds());
  EXPECT_NE(taken, nullptr) << "the lock of an owner that ended was not taken";
}

// No proc folder is passed, and the owner is merely asleep, so nothing marks it as ending.
// TearDown kills it.
TEST_F(WorkLockTest, AnOwnerThatLivesOnKeepsItsLock) {
  startOwner(std::chrono::seconds(60));
  EXPECT_EQ(WorkLock::tryTakeLeftOnceEnded(lock_, std::chrono::seconds(60)), nullptr);
}

TEST_F(WorkLockTest, AGoneOwnersLockIsTaken) {
  startOwner(std::chrono::milliseconds(0));
  ASSERT_EQ(::waitpid(owner_, nullptr, 0), owner_);
  // The child is reaped and its pid may be reused, so TearDown must not signal it.
  owner_ = -1;
  EXPECT_NE(WorkLock::tryTakeLeftOnceEnded(lock_, std::chrono::seconds(60)), nullptr);
}

}  // namespace
