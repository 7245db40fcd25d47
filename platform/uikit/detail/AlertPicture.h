// How sheets, popovers and alerts look in the picture of the screen, for the
// views of alert controllers and alert views.
//
// An action sheet on a phone rises from the bottom of the screen: its entries
// in one rounded group, the cancel entry apart below them. On a large screen
// it is a popover placed by its anchor (placePopover). An alert is a box in
// the middle. Behind a sheet or an alert the screen is dimmed; behind a
// popover it is not. Every entry is noted as a target of the painter.
#pragma once

#include <string>
#include <vector>

#include "uikit/Painter.h"

namespace uikit::detail {

struct AlertEntry {
  std::string title;
  bool cancel = false;
  bool destructive = false;
  bool enabled = true;
};

struct AlertContent {
  std::string title;
  std::string message;
  std::vector<AlertEntry> entries;
  PictureTarget::Kind kind = PictureTarget::Kind::SheetEntry;
};

// Where a popover of `content` size goes for an anchor rectangle (both in the
// coordinates of `area`, the window): beside the anchor on a side whose arrow
// direction is permitted and where it fits (below, above, right, left, in that
// order), its arrow's tip on the anchor's edge; with no direction permitted
// (or none that fits) it has no arrow and is centred on the anchor. It is kept
// 10 points inside the area either way.
struct PopoverPlacement {
  CGRect frame;
  unsigned long arrow = 0;  // the one UIPopoverArrowDirection taken, 0 for none
  CGPoint tip;              // where the arrow points
};
PopoverPlacement placePopover(CGRect anchor, CGSize content, CGRect area, unsigned long permitted);

void drawActionSheet(Painter& painter, CGRect bounds, const AlertContent& content);
// `anchor` in the same coordinates as `bounds`.
void drawPopoverSheet(Painter& painter, CGRect bounds, CGRect anchor, unsigned long permitted,
                      const AlertContent& content);
void drawAlertBox(Painter& painter, CGRect bounds, const AlertContent& content);

}  // namespace uikit::detail
