// The steps of a scripted session of the host, one a line, as a person would
// type them:
//
//   open VIDEO                    show the watch screen of a catalog video
//   back                          go back from the watch screen to the home screen
//   long-press X Y [SECONDS]      press at a window point, hold (default 0.8 s), lift
//   tap "ENTRY TITLE"             pick an entry of the sheet or alert on screen
//   tap-first                     pick its first entry that is not a cancel entry
//   wait-until hud-hidden|alert|sheet|album|idle [TIMEOUT]   (default 30 s)
//   wait-until progress PERCENT [TIMEOUT]   the overlay shows at least PERCENT
//   screen                        print the text screen
//   snapshot FILE.png             write a picture of the screen
//   layout                        run a layout pass and print the view tree
//   album                         print what the photo album holds
//   sleep SECONDS                 keep the run loop going that long
//   help                          print the steps, one line each (StepHelp.h)
//   quit                          end the session
//
// "wait-until album" waits for the album to hold more videos than it did when
// the session began or, after an album wait that held, than it did then (so
// each run's wait waits for that run's video); "wait-until idle" for the app to have nothing under way
// (no download, merge or album save: no background task).
//
// Blank lines and lines starting with '#' are skipped. A title is quoted when
// it holds spaces ("\"" and "\\" inside quotes stand for a quote and a
// backslash); a bare title is the rest of the line.
//
//   auto steps = host::sim::parseScript(text);
//   if (!steps) { print(steps.error().message); return 1; }   // "line 3: ..."
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/core/Result.h"

namespace host::sim {

inline constexpr double kDefaultPressSeconds = 0.8;
inline constexpr double kDefaultWaitSeconds = 30;

struct OpenStep {
  std::string video;
};
struct LongPressStep {
  double x = 0, y = 0;
  double seconds = kDefaultPressSeconds;
};
struct TapStep {
  std::string title;
};
struct TapFirstStep {};
enum class WaitCondition { HudHidden, Alert, Sheet, Album, Idle, Progress };
struct WaitUntilStep {
  WaitCondition condition = WaitCondition::HudHidden;
  double timeout = kDefaultWaitSeconds;
  double percent = 0;  // for Progress
};
struct ScreenStep {};
struct LayoutStep {};
struct SnapshotStep {
  std::string path;
};
struct AlbumStep {};
struct SleepStep {
  double seconds = 0;
};
struct BackStep {};
struct QuitStep {};
struct HelpStep {};

using Step = std::variant<OpenStep, LongPressStep, TapStep, TapFirstStep, WaitUntilStep, ScreenStep,
                          LayoutStep, AlbumStep, SleepStep, QuitStep, SnapshotStep, HelpStep, BackStep>;

struct ScriptLine {
  int number = 0;    // 1-based line in the script
  std::string text;  // the line as written, without its end
  Step step;
};

// Whether a line holds no step: it is blank, or a comment.
bool holdsNoStep(std::string_view line);
// The step a line holds, or an error saying what is wrong with it (without a
// line number); a line that holds no step is an error here.
fdn::Result<Step> parseStep(std::string_view line);

// A whole script; the first bad line fails it, its number in the message.
fdn::Result<std::vector<ScriptLine>> parseScript(std::string_view text);

const char* waitConditionName(WaitCondition c);

}  // namespace host::sim
