/*
 * Turns an alert controller's current title, message and actions into a text box or a picture.
 * Both drawing methods read the controller afresh on every call, so nothing is cached here and
 * changes to the alert show at the next draw. The text form marks missing titles and disabled
 * actions in words, while the picture form hands the raw values to the functions of
 * AlertPicture.h.
 */
#include "uikit/detail/AlertSheetView.h"

#include <cstdio>

#include "foundation/NSString.h"
#include "uikit/ScreenText.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/detail/AlertPicture.h"

namespace uikit::detail {
namespace {

std::string entryText(UIAlertAction* a) {
  std::string title = textOf(a->title());
  if (title.empty()) title = "(no title)";
  if (!a->isEnabled()) title += " (disabled)";
  return title;
}

// The full set is tested before the table, so it reads "any arrow" and not a list of four. Up and
// left together give "arrow up/left".
std::string arrowsText(unsigned long arrows) {
  if (arrows == 0) return "no arrow";
  if (arrows == UIPopoverArrowDirectionAny) return "any arrow";
  std::string out;
  const std::pair<unsigned long, const char*> names[] = {
      {UIPopoverArrowDirectionUp, "up"}, {UIPopoverArrowDirectionDown, "down"},
      {UIPopoverArrowDirectionLeft, "left"}, {UIPopoverArrowDirectionRight, "right"}};
  for (auto [bit, name] : names)
    if (arrows & bit) out += (out.empty() ? "" : "/") + std::string(name);
  return "arrow " + out;
}

std::string popoverLine(UIPopoverPresentationController* p) {
  CGRect r = p->sourceRect();
  char buf[160];
  // snprintf cuts the line at 159 characters if it would be longer.
  std::snprintf(buf, sizeof buf, "(popover at %g,%g %gx%g, %s)", r.origin.x, r.origin.y,
                r.size.width, r.size.height, arrowsText(p->permittedArrowDirections()).c_str());
  return buf;
}

// One or two actions share a line, such as "[Cancel]  [OK]"; three or more get a line each.
std::vector<std::string> buttonRow(const std::vector<Ref<UIAlertAction>>& actions) {
  if (actions.size() > 2) {
    std::vector<std::string> lines;
    for (const auto& a : actions) lines.push_back("[" + entryText(a) + "]");
    return lines;
  }
  std::string row;
  for (const auto& a : actions) row += (row.empty() ? "" : "  ") + ("[" + entryText(a) + "]");
  return {row};
}

}  // namespace

RT_DEFINE_CLASS(AlertSheetView) {}

// The reference is weak, so the view does not keep its controller alive; drawing has to lock it
// first and stops if the controller is gone.
AlertSheetView::AlertSheetView(UIAlertController* owner) : owner_(owner) {}

void AlertSheetView::drawOnScreen(ScreenBuilder& screen) {
  Ref<UIAlertController> alert = owner_.lock();
  if (!alert || isHidden()) return;
  ScreenBox box;
  std::vector<std::string> header;
  if (Ref<UIPopoverPresentationController> p = alert->popoverPresentationController())
    header.push_back(popoverLine(p));
  if (std::string t = textOf(alert->title()); !t.empty()) header.push_back(t);
  if (std::string m = textOf(alert->message()); !m.empty()) header.push_back(m);
  if (!header.empty()) box.sections.push_back(header);

  const auto& actions = alert->actionList();
  if (alert->preferredStyle() == UIAlertControllerStyleAlert) {
    if (!actions.empty()) box.sections.push_back(buttonRow(actions));
  } else {
    // An action sheet lists its entries, with the cancel entry apart at the bottom.
    std::vector<std::string> entries, cancel;
    for (const auto& a : actions)
      (a->style() == UIAlertActionStyleCancel ? cancel : entries).push_back(entryText(a));
    if (!entries.empty()) box.sections.push_back(entries);
    if (!cancel.empty()) box.sections.push_back(cancel);
  }
  // An alert with no text and no actions still gets one blank line, so that its box appears on the
  // screen.
  if (box.sections.empty()) box.sections.push_back({""});
  screen.addBox(std::move(box));
}

void AlertSheetView::drawInPicture(Painter& painter) {
  Ref<UIAlertController> alert = owner_.lock();
  if (!alert || isHidden()) return;
  AlertContent content;
  content.title = textOf(alert->title());
  content.message = textOf(alert->message());
  for (const Ref<UIAlertAction>& a : alert->actionList())
    content.entries.push_back(AlertEntry{textOf(a->title()), a->style() == UIAlertActionStyleCancel,
                                         a->style() == UIAlertActionStyleDestructive, a->isEnabled()});
  const CGRect b = bounds();
  if (alert->preferredStyle() == UIAlertControllerStyleAlert) {
    // The other two styles keep the default kind, SheetEntry.
    content.kind = PictureTarget::Kind::AlertButton;
    drawAlertBox(painter, b, content);
  } else if (Ref<UIPopoverPresentationController> p = alert->popoverPresentationController()) {
    // The anchor: the source rect in the source view, brought into this view.
    CGRect anchor = p->sourceRect();
    // The difference of the two window origins moves the rect between views. A rect at (5, 5) in a
    // source view at (20, 100) becomes (25, 105) when this view is at (0, 0). Without a source
    // view, theirs stays zero and the rect counts as window coordinates.
    const CGPoint mine = originInWindow();
    CGPoint theirs{};
    if (Ref<UIView> source = p->sourceView()) theirs = source->originInWindow();
    anchor.origin.x += theirs.x - mine.x;
    anchor.origin.y += theirs.y - mine.y;
    drawPopoverSheet(painter, b, anchor, p->permittedArrowDirections(), content);
  } else {
    drawActionSheet(painter, b, content);
  }
}

}  // namespace uikit::detail
