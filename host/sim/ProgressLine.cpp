/*
 * Finds the visible HUD in the key window, turns it into text and prints that text when it differs
 * from the last one shown. The last text is kept between calls, both to skip repeats and to know
 * how much of a terminal line must be overwritten.
 */
#include "sim/ProgressLine.h"

#include <unistd.h>

#include <algorithm>

#include "foundation/NSArray.h"
#include "foundation/NSProgress.h"
#include "foundation/NSString.h"
#include "hud/HUDView.h"
#include "sim/TerminalText.h"
#include "uikit/UIApplication.h"
#include "uikit/UIWindow.h"

namespace host::sim {
namespace {

constexpr int kBarWidth = 20;

std::string bar(double fraction) {
  // The clamp keeps both repeat counts within 0 to 20. The cast rounds down, so 0.99 gives 19
  // marks and one dot.
  int filled = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kBarWidth);
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
}

}  // namespace

std::string overlayProgressText() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  if (!window) return "";
  auto subviews = window->subviews();
  // Goes from the last subview back, because later subviews lie on top of earlier ones.
  for (auto it = subviews->items().rbegin(); it != subviews->items().rend(); ++it) {
    auto hud = kindCast<HUDView>(it->get());
    if (!hud || hud->isHidden()) continue;
    std::string label = textOf(hud->mainLabel()->text());
    std::string details = textOf(hud->detailsLabel()->text());
    auto progress = hud->progressObject();
    std::string line = label;
    if (!details.empty()) line += (line.empty() ? "" : " ") + details;
    if (progress) line += " " + bar(progress->fractionCompleted());
    return line;
  }
  return "";
}

ProgressLine::ProgressLine(std::ostream& out) : out_(out), terminal_(::isatty(STDOUT_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
  if (open_) out_ << "\n" << std::flush;
}

void ProgressLine::update() {
  std::string now = printable(overlayProgressText());
  std::replace(now.begin(), now.end(), '\n', ' ');
  if (now.empty() || now == shown_) return;
  if (terminal_) {
    std::string padded = now;
    // The carriage return erases nothing, so spaces must cover the tail of a longer old line.
    if (padded.size() < shown_.size()) padded += std::string(shown_.size() - padded.size(), ' ');
    out_ << "\r" << padded << std::flush;
    open_ = true;
  } else {
    out_ << now << "\n" << std::flush;
  }
  shown_ = now;
}

}  // namespace host::sim
