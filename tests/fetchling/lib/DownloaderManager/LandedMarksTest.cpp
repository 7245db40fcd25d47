// The marks of where each range in flight has come: read back as each
// range's furthest mark, a slot given to another range only once a state
// names how its range ended, and a file that is not a run's own marks of
// this very plan (damaged, of another plan, a link, someone else's) read as
// none at all.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DownloaderManager/LandedMarks.h"
#include "TempFolder.h"
#include "TestFiles.h"

namespace downloader_test {
namespace {

namespace fs = std::filesystem;
using qd::PartialRange;

constexpr long long kRange = 1000;
constexpr long long kTotal = 3500;  // four ranges, the last of 500 bytes

class LandedMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    partial_ = (dir_ / "video.mp4").string();  // the device root is "/": device paths are host paths
  }
  std::shared_ptr<qd::LandedMarks> create() {
    std::string error;
    auto marks = qd::LandedMarks::create(partial_, kTotal, kRange, error);
    EXPECT_TRUE(marks) << error;
    return marks;
  }
  std::vector<PartialRange> read() const { return qd::readLandedMarks(partial_, kTotal, kRange); }
  fs::path marksPath() const { return qd::landedMarksPath(partial_); }

  test_files::TempFolder dir_{"landed-marks"};
  std::string partial_;
};

TEST_F(LandedMarksTest, ReadBackAsEachRangesFurthestMark) {
  EXPECT_EQ(marksPath(), dir_ / "video.mp4.landed");
  auto marks = create();
  ASSERT_TRUE(marks);
  EXPECT_TRUE(read().empty()) << "a new file holds no marks";
  std::size_t a = marks->take(), b = marks->take();
  EXPECT_NE(a, b);
  marks->mark(a, 2, 10);
  marks->mark(a, 2, 400);
  marks->mark(b, 3, 500);  // the whole of the short last range
  EXPECT_EQ(read(), (std::vector<PartialRange>{{2, 400}, {3, 500}}));
  EXPECT_TRUE(qd::readLandedMarks(partial_, kTotal + 1, kRange).empty()) << "marks of another plan";
  EXPECT_TRUE(qd::readLandedMarks(partial_, kTotal, kRange * 2).empty()) << "marks of another cut";
}

TEST_F(LandedMarksTest, ASlotGoesToAnotherRangeOnlyOnceAStateNamesHowItsRangeEnded) {
  auto marks = create();
  ASSERT_TRUE(marks);
  std::size_t a = marks->take();
  marks->mark(a, 0, 700);
  marks->retire(a, 4);  // the last state begun before the range ended
  marks->statesSaved(4);
  EXPECT_NE(marks->take(), a) << "the state of sequence 4 does not name the range's end";
  marks->statesSaved(5);
  EXPECT_EQ(marks->take(), a);
  EXPECT_EQ(read(), (std::vector<PartialRange>{{0, 700}})) << "the slot keeps its mark until it is marked again";
}

TEST_F(LandedMarksTest, RemovedOnceAStateNamesAllAndAnEarlierRunsFileIsReplaced) {
  auto first = create();
  ASSERT_TRUE(first);
  first->mark(first->take(), 1, 300);
  auto next = create();  // the next run of the same partial file
  ASSERT_TRUE(next);
  EXPECT_TRUE(read().empty());
  first->mark(0, 1, 600);  // the earlier run's descriptor writes to its own, gone file
  EXPECT_TRUE(read().empty());
  next->remove();
  EXPECT_FALSE(fs::exists(marksPath()));
  next->mark(0, 1, 900);
  EXPECT_FALSE(fs::exists(marksPath())) << "a mark after the removal made the file again";
}

// The file's bytes: {magic, total, range size, 0}, then {index + 1, bytes} slots.
std::string marksFile(std::vector<std::pair<long long, long long>> slots, long long total = kTotal,
                      long long range = kRange, const char* magic = "QDLAND1\n") {
  std::string bytes(32, '\0');
  std::memcpy(bytes.data(), magic, 8);
  std::memcpy(bytes.data() + 8, &total, 8);
  std::memcpy(bytes.data() + 16, &range, 8);
  for (auto [indexPlusOne, held] : slots) {
    std::string slot(16, '\0');
    std::memcpy(slot.data(), &indexPlusOne, 8);
    std::memcpy(slot.data() + 8, &held, 8);
    bytes += slot;
  }
  return bytes;
}

struct MarksFileCase {
  const char* name;
  std::function<void(const fs::path& at, const fs::path& dir)> plant;
  std::vector<PartialRange> read;
};

void PrintTo(const MarksFileCase& c, std::ostream* os) { *os << c.name; }

class LandedMarksFile : public LandedMarksTest, public ::testing::WithParamInterface<MarksFileCase> {};

TEST_P(LandedMarksFile, ReadAsOnlyTheMarksThatFitThePlan) {
  GetParam().plant(marksPath(), dir_.path());
  EXPECT_EQ(read(), GetParam().read);
}

void write(const fs::path& at, const std::string& bytes) { test_files::writeFile(at, bytes); }

INSTANTIATE_TEST_SUITE_P(
    Files, LandedMarksFile,
    ::testing::Values(
        MarksFileCase{"Sound", [](const fs::path& at, const fs::path&) { write(at, marksFile({{1, 5}, {4, 500}})); },
                    {{0, 5}, {3, 500}}},
        MarksFileCase{"MarksOutsideThePlanOrPastTheirRange",
                    [](const fs::path& at, const fs::path&) {
                      write(at, marksFile({{0, 5}, {5, 5}, {-3, 5}, {2, 1001}, {4, 501}, {3, 0}, {3, -7}, {2, 20}}));
                    },
                    {{1, 20}}},
        MarksFileCase{"AnotherMagic",
                    [](const fs::path& at, const fs::path&) { write(at, marksFile({{1, 5}}, kTotal, kRange, "QDLAND2\n")); },
                    {}},
        MarksFileCase{"CutInASlot",
                    [](const fs::path& at, const fs::path&) { write(at, marksFile({{1, 5}}).substr(0, 40)); }, {}},
        MarksFileCase{"CutInTheHeader",
                    [](const fs::path& at, const fs::path&) { write(at, marksFile({}).substr(0, 20)); }, {}},
        MarksFileCase{"Empty", [](const fs::path& at, const fs::path&) { write(at, ""); }, {}},
        MarksFileCase{"LargerThanAnyRun",
                    [](const fs::path& at, const fs::path&) {
                      write(at, marksFile(std::vector<std::pair<long long, long long>>(5000, {1, 5})));
                    },
                    {}},
        MarksFileCase{"ALinkToSoundMarks",
                    [](const fs::path& at, const fs::path& dir) {
                      write(dir / "elsewhere", marksFile({{1, 5}}));
                      fs::create_symlink(dir / "elsewhere", at);
                    },
                    {}},
        MarksFileCase{"AFolder", [](const fs::path& at, const fs::path&) { fs::create_directories(at); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LandedMarksTest, NoneIsMadeThroughALinkOrOverAFolder) {
  write(dir_ / "victim", "the person's own file");
  fs::create_symlink(dir_ / "victim", marksPath());
  auto overLink = create();  // the link goes; a file of the run's own takes its place
  ASSERT_TRUE(overLink);
  EXPECT_EQ(test_files::readFile(dir_ / "victim"), "the person's own file");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(marksPath())));
  overLink->remove();

  fs::create_directories(marksPath() / "inside");
  std::string error;
  EXPECT_FALSE(qd::LandedMarks::create(partial_, kTotal, kRange, error));
  EXPECT_NE(error.find("cannot replace " + marksPath().string()), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(marksPath() / "inside"));
}

}  // namespace
}  // namespace downloader_test
