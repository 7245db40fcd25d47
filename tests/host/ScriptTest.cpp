// The script parser: every step with its arguments and defaults, and the lines
// it refuses, with the reason.
#include <gtest/gtest.h>

#include <string>

#include "sim/Script.h"

namespace host::sim {
namespace {

// A step in one comparable line of text.
std::string show(const Step& step) {
  // Visitor with one overload for each kind of step. std::visit needs a call for every alternative
  // of Step, so a new kind of step does not compile here until it has an overload too.
  struct Show {
    std::string operator()(const OpenStep& s) { return "open[" + s.video + "]"; }
    // std::to_string writes a floating value with six decimals, so the 0.8 second default reads
    // 0.800000 in the table below.
    std::string operator()(const LongPressStep& s) {
      return "long-press[" + std::to_string(s.x) + "," + std::to_string(s.y) + "," +
             std::to_string(s.seconds) + "]";
    }
    std::string operator()(const TapStep& s) { return "tap[" + s.title + "]"; }
    std::string operator()(const TapFirstStep&) { return "tap-first"; }
    std::string operator()(const AlbumStep&) { return "album"; }
    // The percentage is added only for Progress: "wait-until progress 50" shows the condition, the
    // timeout 30.000000 and then 50.000000, while "wait-until alert 5" ends after its timeout.
    std::string operator()(const WaitUntilStep& s) {
      return std::string("wait-until[") + waitConditionName(s.condition) + "," +
             std::to_string(s.timeout) +
             (s.condition == WaitCondition::Progress ? "," + std::to_string(s.percent) : "") + "]";
    }
    std::string operator()(const ScreenStep&) { return "screen"; }
    std::string operator()(const LayoutStep&) { return "layout"; }
    std::string operator()(const SleepStep& s) { return "sleep[" + std::to_string(s.seconds) + "]"; }
    std::string operator()(const QuitStep&) { return "quit"; }
    std::string operator()(const SnapshotStep& s) { return "snapshot[" + s.path + "]"; }
    std::string operator()(const HelpStep&) { return "help"; }
    std::string operator()(const BackStep&) { return "back"; }
  };
  return std::visit(Show{}, step);
}

// One accepted line and the text show() must give for its step.
struct GoodCase {
  const char* line;
  std::string step;  // "" for a line that holds no step
};

// Compares whole steps through show(), so a row fixes the kind of step, its arguments and the
// defaults for those left out: 0.8 seconds for long-press and a timeout of 30 for wait-until.
TEST(Script, ParsesEveryStepWithItsDefaults) {
  const GoodCase cases[] = {
      {"open clip1", "open[clip1]"},
      {"back", "back"},
      {"  open   clip1  ", "open[clip1]"},
      {"long-press 100 200", "long-press[100.000000,200.000000,0.800000]"},
      {"long-press 10.5 -3 2", "long-press[10.500000,-3.000000,2.000000]"},
      {"long-press 1 2 0", "long-press[1.000000,2.000000,0.000000]"},
      {"tap \"1080p\"", "tap[1080p]"},
      {"tap \"Save video\"", "tap[Save video]"},
      {"tap Save video", "tap[Save video]"},
      {"tap \"say \\\"hi\\\" \\\\ ok\"", "tap[say \"hi\" \\ ok]"},
      {"tap \"\"", "tap[]"},
      {"wait-until hud-hidden", "wait-until[hud-hidden,30.000000]"},
      {"wait-until alert 5", "wait-until[alert,5.000000]"},
      {"wait-until sheet 0.5", "wait-until[sheet,0.500000]"},
      {"wait-until album 60", "wait-until[album,60.000000]"},
      {"wait-until progress 50", "wait-until[progress,30.000000,50.000000]"},
      {"wait-until progress 12.5 300", "wait-until[progress,300.000000,12.500000]"},
      {"wait-until idle 120", "wait-until[idle,120.000000]"},
      {"tap-first", "tap-first"},
      {"album", "album"},
      {"screen", "screen"},
      {"layout", "layout"},
      {"sleep 1.5", "sleep[1.500000]"},
      {"sleep 0", "sleep[0.000000]"},
      {"quit\r", "quit"},
      {"snapshot home.png", "snapshot[home.png]"},
      {"snapshot \"my shots/home 1.png\"", "snapshot[my shots/home 1.png]"},
      {"help", "help"},
      {"", ""},
      {"   \t ", ""},
      {"# a comment", ""},
      {"   # indented comment", ""},
  };
  for (const auto& c : cases) {
    // An empty expected text marks a line without a step. The row for tap with an empty title
    // expects "tap[]", which is not empty, so that line is still parsed.
    const bool blank = c.step.empty();
    EXPECT_EQ(holdsNoStep(c.line), blank) << c.line;
    // Blank and comment lines are judged by holdsNoStep alone; parseStep is not asked about them
    // here.
    if (blank) continue;
    auto r = parseStep(c.line);
    // Must come before *r is read, since a refused line has no step to show. A failure here ends
    // the test, so the rows after it do not run.
    ASSERT_TRUE(r) << c.line << ": " << r.error().message;
    EXPECT_EQ(show(*r), c.step) << c.line;
  }
}

// One refused line and a part of the reason it must give.
struct BadCase {
  const char* line;
  const char* message;  // must appear in the error
};

// The reasons are matched as substrings, so a row can give just the part that matters, such as
// "wait-until takes", and rewording the rest of a message does not break it.
TEST(Script, RefusesBadLinesWithTheReason) {
  // A number must fill its whole word, so "2y" is refused, and nan and inf do not count as
  // numbers. The limits differ by argument: SECONDS may be 0 but not negative, TIMEOUT must be
  // above 0, and PERCENT 101 is already too much.
  const BadCase cases[] = {
      {"jump", "unknown step \"jump\""},
      {"Open clip1", "unknown step \"Open\""},
      {"open", "open takes one video id"},
      {"open a b", "open takes one video id"},
      {"long-press 1", "long-press takes X Y [SECONDS]"},
      {"long-press 1 2 3 4", "long-press takes X Y [SECONDS]"},
      {"long-press x 2", "X must be a number, not \"x\""},
      {"long-press 1 2y", "Y must be a number, not \"2y\""},
      {"long-press 1 2 -1", "SECONDS must not be negative"},
      {"long-press nan 2", "X must be a number"},
      {"long-press 1 inf", "Y must be a number"},
      {"tap", "tap needs the title"},
      {"tap \"unclosed", "closing quote is missing"},
      {"tap \"a\" b", "text follows its closing quote"},
      {"wait-until", "wait-until takes hud-hidden, alert, sheet, album or idle"},
      {"wait-until hud", "unknown condition \"hud\""},
      {"wait-until alert 0", "TIMEOUT must be above 0"},
      {"wait-until alert soon", "TIMEOUT must be a number"},
      {"wait-until alert 1 2", "wait-until takes"},
      {"wait-until progress", "wait-until progress takes PERCENT [TIMEOUT]"},
      {"wait-until progress 101", "PERCENT must be from 0 to 100"},
      {"wait-until progress half", "PERCENT must be a number"},
      {"wait-until progress 50 0", "TIMEOUT must be above 0"},
      {"screen now", "screen takes no arguments"},
      {"layout 1", "layout takes no arguments"},
      {"quit please", "quit takes no arguments"},
      {"help me", "help takes no arguments"},
      {"tap-first \"720p\"", "tap-first takes no arguments"},
      {"album now", "album takes no arguments"},
      {"sleep", "sleep takes SECONDS"},
      {"sleep -2", "SECONDS must not be negative"},
      {"snapshot", "snapshot needs a file name"},
      {"snapshot \"a.png", "the file name's closing quote is missing"},
  };
  for (const auto& c : cases) {
    auto r = parseStep(c.line);
    // Guards the call to error() below, which has a meaning only for a refused line.
    ASSERT_FALSE(r) << c.line;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos)
        << c.line << ": " << r.error().message;
  }
}

TEST(Script, KeepsLineNumbersAndStopsAtTheFirstBadLine) {
  auto ok = parseScript("# start\nopen a\n\nscreen\nquit");
  ASSERT_TRUE(ok) << ok.error().message;
  // Asserted rather than expected, because the lines below index up to element 2.
  ASSERT_EQ(ok->size(), 3u);
  EXPECT_EQ((*ok)[0].number, 2);
  EXPECT_EQ((*ok)[0].text, "open a");
  EXPECT_EQ((*ok)[1].number, 4);
  EXPECT_EQ((*ok)[2].number, 5);
  EXPECT_TRUE(std::holds_alternative<QuitStep>((*ok)[2].step));

  auto bad = parseScript("open a\nscreen\nsleep x\nfly\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message.rfind("line 3: ", 0), 0u) << bad.error().message;
}

}  // namespace
}  // namespace host::sim
