/*
 * Turns script text into typed steps without running them. A script is cut into lines, and each
 * line into a first word that names the step and a rest that the step's own parser reads. Those
 * parsers work on views into the caller's text and copy into strings what a step keeps, so the
 * result outlives the text. Errors travel up as values, without a line number until the loop over
 * the whole script puts one in front.
 */
#include "sim/Script.h"

#include <charconv>
#include <cmath>

namespace host::sim {
namespace {

// Counting the carriage return as space lets scripts with CRLF line ends parse, since lines are
// cut at the newline alone.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word of s.
std::string_view takeWord(std::string_view& s) {
  // Trimming before and after leaves s at its next word or empty: " tap  OK " gives "tap" and
  // leaves "OK".
  s = trim(s);
  size_t end = 0;
  while (end < s.size() && !isSpace(s[end])) ++end;
  std::string_view word = s.substr(0, end);
  s = trim(s.substr(end));
  return word;
}

// The views point into the caller's text. Blank input gives an empty list, so a step parser must
// check the count before indexing.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  while (!trim(s).empty()) out.push_back(takeWord(s));
  return out;
}

fdn::Error fail(std::string message) { return fdn::makeError(std::move(message)); }

fdn::Result<double> number(std::string_view word, const char* what) {
  double v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // The whole word must be used up, so "5s" is refused although 5 parses. The words inf and nan
  // parse too and are stopped by isfinite; an overflow such as 1e999 is reported in ec.
  if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v))
    return fail(std::string(what) + " must be a number, not \"" + std::string(word) + "\"");
  return v;
}

// Zero is allowed for the length of a press or a sleep, but not for a timeout.
fdn::Result<double> seconds(std::string_view word, const char* what, bool zeroAllowed) {
  auto v = number(word, what);
  if (!v) return v;
  if (*v < 0 || (!zeroAllowed && *v == 0))
    return fail(std::string(what) + (zeroAllowed ? " must not be negative" : " must be above 0"));
  return v;
}

// A quoted or bare argument that may hold spaces: a title, a file name.
fdn::Result<std::string> title(std::string_view rest, std::string_view step = "tap",
                               std::string_view what = "the title of an entry") {
  if (rest.empty()) return fail(std::string(step) + " needs " + std::string(what));
  // A bare title keeps its quotes and backslashes as typed; escapes are read just inside quotes.
  if (rest.front() != '"') return std::string(rest);
  std::string out;
  for (size_t i = 1; i < rest.size(); ++i) {
    char c = rest[i];
    // A backslash before another character is kept, so "a\n" is read as a, backslash, n. The bound
    // check keeps a final backslash from reading past the end.
    if (c == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
      out += rest[++i];
    } else if (c == '"') {
      if (!trim(rest.substr(i + 1)).empty())
        return fail(std::string(step) + " takes one " + (step == "tap" ? "title" : "file name") +
                    "; text follows its closing quote");
      return out;
    } else {
      out += c;
    }
  }
  return fail(std::string(step) + ": the " + (step == "tap" ? "title" : "file name") +
              "'s closing quote is missing");
}

fdn::Result<Step> openStep(const std::vector<std::string_view>& args) {
  if (args.size() != 1) return fail("open takes one video id");
  return Step(OpenStep{std::string(args[0])});
}

fdn::Result<Step> longPressStep(const std::vector<std::string_view>& args) {
  if (args.size() < 2 || args.size() > 3) return fail("long-press takes X Y [SECONDS]");
  LongPressStep s;
  auto x = number(args[0], "X");
  if (!x) return x.error();
  auto y = number(args[1], "Y");
  if (!y) return y.error();
  s.x = *x;
  s.y = *y;
  if (args.size() == 3) {
    auto d = seconds(args[2], "SECONDS", true);
    if (!d) return d.error();
    s.seconds = *d;
  }
  return Step(s);
}

fdn::Result<Step> waitStep(const std::vector<std::string_view>& args) {
  // The empty test must come first, because args[0] is read right after it. Progress passes
  // whatever its count, as its own branch allows one argument more.
  if (args.empty() || (args[0] != "progress" && args.size() > 2))
    return fail("wait-until takes hud-hidden, alert, sheet, album or idle, then [TIMEOUT]; "
                "or progress PERCENT [TIMEOUT]");
  WaitUntilStep s;
  // Here the second word is the percentage, not the timeout: "progress 50 10" sets percent 50 and
  // timeout 10, while "alert 10" sets timeout 10.
  if (args[0] == "progress") {
    if (args.size() < 2 || args.size() > 3) return fail("wait-until progress takes PERCENT [TIMEOUT]");
    auto p = number(args[1], "PERCENT");
    if (!p) return p.error();
    if (*p < 0 || *p > 100) return fail("PERCENT must be from 0 to 100");
    s.condition = WaitCondition::Progress;
    s.percent = *p;
    if (args.size() == 3) {
      auto t = seconds(args[2], "TIMEOUT", false);
      if (!t) return t.error();
      s.timeout = *t;
    }
    return Step(s);
  }
  if (args[0] == "hud-hidden") s.condition = WaitCondition::HudHidden;
  else if (args[0] == "alert") s.condition = WaitCondition::Alert;
  else if (args[0] == "sheet") s.condition = WaitCondition::Sheet;
  else if (args[0] == "album") s.condition = WaitCondition::Album;
  else if (args[0] == "idle") s.condition = WaitCondition::Idle;
  else return fail("wait-until: unknown condition \"" + std::string(args[0]) +
                   "\" (hud-hidden, alert, sheet, album, idle or progress)");
  if (args.size() == 2) {
    auto t = seconds(args[1], "TIMEOUT", false);
    if (!t) return t.error();
    s.timeout = *t;
  }
  return Step(s);
}

fdn::Result<Step> sleepStep(const std::vector<std::string_view>& args) {
  if (args.size() != 1) return fail("sleep takes SECONDS");
  auto d = seconds(args[0], "SECONDS", true);
  if (!d) return d.error();
  return Step(SleepStep{*d});
}

// A step that takes no arguments.
template <class S>
fdn::Result<Step> bareStep(std::string_view name, const std::vector<std::string_view>& args) {
  if (!args.empty()) return fail(std::string(name) + " takes no arguments");
  return Step(S{});
}

fdn::Result<Step> stepNamed(std::string_view name, std::string_view rest) {
  if (name == "tap") {
    auto t = title(rest);
    if (!t) return t.error();
    return Step(TapStep{*t});
  }
  if (name == "snapshot") {
    auto path = title(rest, name, "a file name");
    if (!path) return path.error();
    return Step(SnapshotStep{*path});
  }
  // Tap and snapshot are handled above on the unsplit rest, because splitting would lose the
  // spacing inside a title or file name.
  const auto args = words(rest);
  if (name == "open") return openStep(args);
  if (name == "long-press") return longPressStep(args);
  if (name == "wait-until") return waitStep(args);
  if (name == "sleep") return sleepStep(args);
  if (name == "tap-first") return bareStep<TapFirstStep>(name, args);
  if (name == "screen") return bareStep<ScreenStep>(name, args);
  if (name == "layout") return bareStep<LayoutStep>(name, args);
  if (name == "album") return bareStep<AlbumStep>(name, args);
  if (name == "back") return bareStep<BackStep>(name, args);
  if (name == "quit") return bareStep<QuitStep>(name, args);
  if (name == "help") return bareStep<HelpStep>(name, args);
  return fail("unknown step \"" + std::string(name) +
              "\" (open, back, long-press, tap, tap-first, wait-until, screen, snapshot, layout, album, "
              "sleep, help, quit)");
}

}  // namespace

bool holdsNoStep(std::string_view line) {
  line = trim(line);
  return line.empty() || line.front() == '#';
}

fdn::Result<Step> parseStep(std::string_view line) {
  if (holdsNoStep(line)) return fail("the line holds no step");
  std::string_view rest = trim(line);
  std::string_view name = takeWord(rest);
  return stepNamed(name, rest);
}

fdn::Result<std::vector<ScriptLine>> parseScript(std::string_view text) {
  std::vector<ScriptLine> lines;
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final newline end is npos, and end + 1 would wrap to 0 and give back the same
    // text, so the loop would not finish.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (holdsNoStep(line)) continue;
    auto step = parseStep(line);
    if (!step) return fail("line " + std::to_string(number) + ": " + step.error().message);
    ScriptLine& added = lines.emplace_back();
    added.number = number;
    added.text = std::string(trim(line));
    added.step = std::move(*step);
  }
  return lines;
}

const char* waitConditionName(WaitCondition c) {
  switch (c) {
    case WaitCondition::HudHidden: return "hud-hidden";
    case WaitCondition::Alert: return "alert";
    case WaitCondition::Sheet: return "sheet";
    case WaitCondition::Album: return "album";
    case WaitCondition::Progress: return "progress";
    case WaitCondition::Idle: return "idle";
  }
  // Reached just for a value outside the enum. With no default case, a compiler can warn when a
  // new condition lacks a name.
  return "?";
}

}  // namespace host::sim
