// The one progress line on a terminal: "merging  42%", rewritten in place as the
// percentage changes; nothing at all when the output is not a terminal.
#pragma once

#include <cstdio>

namespace merge_tool {

class ProgressLine {
 public:
  explicit ProgressLine(bool enabled) : enabled_(enabled) {}

  void show(float share) {
    const int percent = static_cast<int>(share * 100.0f);
    if (!enabled_ || percent == shown_) return;
    shown_ = percent;
    std::fprintf(stderr, "\rmerging %3d%%", percent);
    std::fflush(stderr);
  }
  /// Ends the line, if one was started.
  void finish() {
    if (enabled_ && shown_ >= 0) std::fputc('\n', stderr);
    shown_ = -1;
  }

 private:
  bool enabled_;
  int shown_ = -1;
};

}  // namespace merge_tool
