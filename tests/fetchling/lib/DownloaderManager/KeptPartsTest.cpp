// What fetchling-download -c takes up in a shared output folder: only a part
// whose state names the same address, only a regular file of the user's;
// a planted link (as part or as state) is never written through, followed
// or removed, and is named in one line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "DownloaderManager/ByteRanges.h"
#include "ResumeFixture.h"
#include "ToolRun.h"

namespace downloader_test {
namespace {

class KeptPartsTest : public ResumeTest {
 protected:
  void SetUp() override {
    ResumeTest::SetUp();
    four_ = patternBytes(static_cast<std::size_t>(3 * qd::kRangeSize + 1000), 21);
    writeFile(dir_ / "www" / "four.bin", four_);
    writeFile(dir_ / "www" / "copy.bin", patternBytes(four_.size(), 23));
    fs::create_directories(dir_ / "out");
    fs::create_directories(dir_ / "tmp");
  }

  std::vector<std::string> args(const std::string& path) const {
    return {url(path), "-o", (dir_ / "out" / "video.mp4").string(), "--connections", "1", "-c"};
  }

  // A run of `path` killed with two ranges held; the names it left: its
  // part, its state, the marks of where its ranges had come, the folder
  // beside it for the bodies not written into it and the lock that told it
  // was alive.
  std::vector<std::string> leaveAKilledRun(const std::string& path, const std::string& log) {
    std::vector<std::string> before = namesIn(dir_ / "out");
    media_server::Fault silent = media_server::stall_after(0, std::chrono::seconds(60));
    silent.scope = media_server::FaultScope::Get;
    faultAfterRanges(path, 2, silent);
    {
      ToolRun run(args(path), dir_ / log, dir_ / "tmp");
      EXPECT_TRUE(run.spawned());
      EXPECT_TRUE(runUntil(
          [&] {
            for (const auto& name : namesIn(dir_ / "out")) {
              if (std::find(before.begin(), before.end(), name) != before.end() || !name.ends_with(".resume")) continue;
              auto state = qd::decodeResumeState(readFile(dir_ / "out" / name)).state;
              std::size_t held = 0;
              for (const auto& r : state ? state->written : std::vector<qd::IndexRun>{}) held += r.last - r.first + 1;
              if (held >= 2) return true;
            }
            return false;
          },
          60))
          << readFile(dir_ / log);
      run.killHard();
    }
    faultAfterRanges("", -1, {});
    server_->clear_faults();
    forgetRequests();
    std::vector<std::string> made;
    for (const auto& name : namesIn(dir_ / "out")) {
      if (std::find(before.begin(), before.end(), name) == before.end()) made.push_back(name);
    }
    return made;
  }

  std::string four_;
};

TEST_F(KeptPartsTest, TheContinuedPartIsTheOneWhoseStateNamesTheSameAddress) {
  std::vector<std::string> ofFour = leaveAKilledRun("/four.bin", "first.log");
  ASSERT_EQ(ofFour.size(), 5u);
  // A newer part of another address, for the same output.
  std::vector<std::string> ofCopy = leaveAKilledRun("/copy.bin", "second.log");
  ASSERT_EQ(ofCopy.size(), 5u);

  ToolRun next(args("/four.bin"), dir_ / "next.log", dir_ / "tmp");
  ASSERT_EQ(next.exitCode(60), 0) << readFile(dir_ / "next.log");
  EXPECT_TRUE(readFile(dir_ / "out" / "video.mp4") == four_) << "not the exact file";
  auto asked = rangesAsked("/four.bin");
  EXPECT_EQ(asked.size(), 2u) << "the held ranges were asked again:" << describeRequests();
  EXPECT_EQ(asked.count(0), 0u);
  // The other address's part stays for its own -c; only the lock of its gone run goes.
  std::vector<std::string> names;
  for (const auto& name : ofCopy)
    if (!name.ends_with(".lock")) names.push_back(name);
  names.push_back("video.mp4");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(namesIn(dir_ / "out"), names) << "the other address's pieces went, or this one's stayed";
}

struct PlantedCase {
  const char* name;
  bool partIsLink;   // else the state is the link
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedLinkTest : public KeptPartsTest, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLinkTest, IsLeftAloneAndItsTargetUnchanged) {
  // A killed run's own part and state, which the planted names copy.
  std::vector<std::string> left = leaveAKilledRun("/four.bin", "first.log");
  ASSERT_EQ(left.size(), 5u);
  std::string part;
  for (const auto& name : left) {
    if (!name.ends_with(".resume") && !name.ends_with(".pieces") && !name.ends_with(".lock") &&
        !name.ends_with(".landed")) {
      part = name;
    }
  }
  fs::path victim = dir_ / "victim.bin";
  fs::path planted = dir_ / "out" / ("." + std::string("video.mp4") + ".part-Zz9Zz9");
  if (GetParam().partIsLink) {
    // The part a link to someone's file, sized as the download's; the state
    // a true one, naming the same address.
    writeFile(victim, std::string(four_.size(), 'v'));
    fs::create_symlink(victim, planted);
    fs::copy_file(dir_ / "out" / (part + ".resume"), planted.string() + ".resume");
  } else {
    writeFile(victim, readFile(dir_ / "out" / (part + ".resume")));
    fs::copy_file(dir_ / "out" / part, planted);
    fs::create_symlink(victim, planted.string() + ".resume");
  }
  // The run's own pieces go, so only the planted ones could be taken up.
  fs::remove(dir_ / "out" / part);
  fs::remove(dir_ / "out" / (part + ".resume"));
  std::string victimBefore = readFile(victim);
  auto victimTime = fs::last_write_time(victim);

  ToolRun next(args("/four.bin"), dir_ / "next.log", dir_ / "tmp");
  ASSERT_EQ(next.exitCode(60), 0) << readFile(dir_ / "next.log");
  EXPECT_TRUE(readFile(dir_ / "out" / "video.mp4") == four_) << "not the exact file";
  EXPECT_TRUE(readFile(victim) == victimBefore) << "the link's target was written";
  EXPECT_EQ(fs::last_write_time(victim), victimTime);
  fs::path link = GetParam().partIsLink ? planted : fs::path(planted.string() + ".resume");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << "the planted link was removed";
  std::string log = readFile(dir_ / "next.log");
  EXPECT_NE(log.find("left alone: " + planted.string()), std::string::npos) << log;
  EXPECT_EQ(rangesAsked("/four.bin").size(), 4u) << "pieces were taken from the planted files";
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedLinkTest,
                         ::testing::Values(PlantedCase{"PartIsALink", true}, PlantedCase{"StateIsALink", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace downloader_test
