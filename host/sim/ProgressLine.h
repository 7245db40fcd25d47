// The progress overlay as one line while a step waits: its label, its details and
// a bar of its progress. On a terminal the line is rewritten in place; otherwise a
// line is printed each time what it says changes. Nothing when no overlay is up.
#pragma once

#include <ostream>
#include <string>

namespace host::sim {

class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& out);
  ~ProgressLine();  // ends a line left open on a terminal
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Reads the overlay on screen and shows it if it says something new.
  void update();

 private:
  std::ostream& out_;
  bool terminal_;
  bool open_ = false;
  std::string shown_;
};

// What the overlay on top of the key window says, "" when none is up.
std::string overlayProgressText();

}  // namespace host::sim
