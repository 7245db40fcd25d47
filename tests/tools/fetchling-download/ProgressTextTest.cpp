// The progress line of fetchling-download: the share and bytes of the file
// held, and a speed and time left from this run's own bytes alone.
#include <gtest/gtest.h>

#include "ProgressText.h"

namespace {

using fetchling_download::ProgressSample;
using fetchling_download::progressText;

constexpr long long kMiB = 1024 * 1024;

struct ProgressCase {
  const char* name;
  ProgressSample sample;
  const char* shown;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class ProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLine, ShowsWhatIsHeldAndTheSpeedOfWhatArrived) {
  EXPECT_EQ(progressText(GetParam().sample), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLine,
    ::testing::Values(
        ProgressCase{"AFreshDownload", {100 * kMiB, 25 * kMiB, 25 * kMiB, 5.0},
                     " 25.0%  25.0 MiB / 100.0 MiB  5.0 MiB/s  0:15 left"},
        // 9 GiB were on disk from the run that was stopped: they took no time now.
        ProgressCase{"AResumedDownloadCountsOnlyNewBytes", {10240 * kMiB, 9216 * kMiB + kMiB, kMiB, 1.0},
                     " 90.0%  9.0 GiB / 10.0 GiB  1.0 MiB/s  17:03 left"},
        ProgressCase{"NothingNewYetHasNoSpeed", {100 * kMiB, 50 * kMiB, 0, 3.0}, " 50.0%  50.0 MiB / 100.0 MiB"},
        ProgressCase{"BytesAskedTwiceNeverShowMoreThanTheFile", {10 * kMiB, 12 * kMiB, 12 * kMiB, 2.0},
                     "100.0%  10.0 MiB / 10.0 MiB  6.0 MiB/s  0:00 left"},
        ProgressCase{"AnUnknownTotalShowsTheBytes", {-1, 1536, 1536, 1.0}, "1.5 KiB"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimeLeftCase {
  const char* name;
  double seconds;
  const char* shown;
};

void PrintTo(const TimeLeftCase& c, std::ostream* os) { *os << c.name; }

class TimeLeft : public ::testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeft, ReadsAsMinutesHoursOrDays) {
  EXPECT_EQ(fetchling_download::timeLeftText(GetParam().seconds), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeLeft,
    ::testing::Values(TimeLeftCase{"UnderAMinute", 7.4, "0:07"},
                      TimeLeftCase{"JustUnderAnHour", 3599.4, "59:59"},
                      TimeLeftCase{"AnHour", 3600, "1:00:00"},
                      TimeLeftCase{"JustUnderADay", 86399, "23:59:59"},
                      // A server sending a byte a second: days, not 16979 minutes.
                      TimeLeftCase{"Days", 2 * 86400 + 3 * 3600 + 59, "2d 03h"},
                      TimeLeftCase{"PastAnySenseIsCapped", 1e300, "over 1000d 00h"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
