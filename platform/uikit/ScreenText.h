// The pieces of the text screen: what each view puts on it, and how the screen
// is laid out for a terminal about 60 columns wide.
//
// The window's views speak in tree order. Plain lines go into the window's frame;
// a box (a sheet, an alert, the progress overlay) is drawn below the frame, in the
// order the boxes lie on top of each other. A view that covers the whole window
// (a controller presented full screen) starts the frame again.
//
//   +----------------------------------------------------------+
//   | Home  Subscriptions  You                                 |
//   +----------------------------------------------------------+
//        +----------------------------------------------+
//        | Select a quality                             |
//        +----------------------------------------------+
//        | 1080p                                        |
//        | Cancel                                       |
//        +----------------------------------------------+
//
// Used on the main thread, like the views it reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

// Width of the whole screen in terminal columns.
inline constexpr size_t kScreenColumns = 60;

// A framed box drawn on top of the window: sections of lines, with a rule between
// sections.
struct ScreenBox {
  std::vector<std::vector<std::string>> sections;
  // Columns inside the frame; 0 for the width of a sheet.
  size_t innerWidth = 0;
  // Drawn as a square: as wide as its widest line, as tall as it is wide
  // (two columns to a line on a terminal).
  bool square = false;
};

class ScreenBuilder {
 public:
  // Text of the window's own views; several lines may come in one string.
  void addText(std::string_view text);
  void addBox(ScreenBox box);
  // Something now covers everything drawn so far.
  void coverAll();

  std::string render() const;
  // The plain lines so far, for a view that shows another view inside its box.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  std::vector<ScreenBox> boxes_;
};

// Columns that text takes in a terminal: wide East Asian characters take two.
size_t displayWidth(std::string_view utf8);
// Text broken into lines of at most `width` columns, at spaces where possible.
std::vector<std::string> wrapText(std::string_view utf8, size_t width);
// "[#######.............]": a bar of `width` columns for a fraction from 0 to 1.
std::string progressBar(double fraction, size_t width);

}  // namespace uikit
