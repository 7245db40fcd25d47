// The text screen of a few fixed screens, as a person reads it in a terminal.
#include <gtest/gtest.h>

#include <cstring>

#include "KeyWindowTest.h"
#include "uikit/Screen.h"
#include "uikit/ScreenText.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

namespace {

// Speaks for itself and its subviews, as the host's tab bar does.
class TabStrip : public UIView {
  RT_DECLARE_CLASS(TabStrip, UIView)
 public:
  using UIView::UIView;

 private:
  // One line of text stands for the whole strip. ViewsSpeakInOrderAndHiddenOnesAreSilent puts a
  // button titled Cast inside it and expects no row for that button.
  Ref<NSString> screenTextImpl() { return ns("Home  Subscriptions  You"); }
};
RT_DEFINE_CLASS(TabStrip) { b.method<&TabStrip::screenTextImpl>("screenText"); }

// Each label gets the same 100 by 20 frame whatever its text: rows follow the order of the
// subviews, and wrapping follows the width of the drawn box.
Ref<UILabel> label(const char* text) {
  auto l = make<UILabel>(CGRectMake(0, 0, 100, 20));
  l->setText(ns(text));
  return l;
}

class ScreenTest : public KeyWindowTest {
 protected:
  void add(UIView* v) { root->view()->addSubview(v); }
};

TEST_F(ScreenTest, AnEmptyWindow) {
  EXPECT_EQ(renderScreen(),
            "+----------------------------------------------------------+\n"
            "|                                                          |\n"
            "+----------------------------------------------------------+\n");
}

TEST_F(ScreenTest, NoKeyWindow) {
  window->setHidden(true);
  EXPECT_EQ(renderScreen(), "(no key window)\n");
}

TEST_F(ScreenTest, ViewsSpeakInOrderAndHiddenOnesAreSilent) {
  auto strip = make<TabStrip>(CGRectMake(0, 0, 390, 50));
  auto button = make<UIButton>(CGRectMake(0, 0, 40, 40));
  button->setTitle(ns("Cast").get(), UIControlStateNormal);
  strip->addSubview(button);  // the strip speaks for it
  add(strip);
  add(label("Now playing: Ocean waves"));
  // Added like the others, so only its hidden flag can keep it out; the comparison of the whole
  // screen would show it as an extra row.
  auto hidden = label("secret");
  hidden->setHidden(true);
  add(hidden);
  // A plain view has no row of its own. Its button and image view speak for themselves, one row
  // each, although they share one parent.
  auto row = make<UIView>(CGRectMake(0, 0, 390, 40));
  auto more = make<UIButton>(CGRectMake(0, 0, 40, 40));
  more->setTitle(ns("More").get(), UIControlStateNormal);
  row->addSubview(more);
  row->addSubview(UIImageView::initWithImage(UIImage::systemImageNamed(ns("gear").get())));
  add(row);
  EXPECT_EQ(renderScreen(),
            "+----------------------------------------------------------+\n"
            "| Home  Subscriptions  You                                 |\n"
            "| Now playing: Ocean waves                                 |\n"
            "| [More]                                                   |\n"
            "| [image gear]                                             |\n"
            "+----------------------------------------------------------+\n");
}

TEST_F(ScreenTest, LongTextIsWrappedInsideTheFrame) {
  // The first row holds 52 columns. Adding a space and "does" would make 57, but the 58 columns
  // between the bars keep a blank at each side, leaving 56, so the word moves down whole.
  add(label("A very long title of a video that goes on and on and does not fit on one line"));
  EXPECT_EQ(renderScreen(),
            "+----------------------------------------------------------+\n"
            "| A very long title of a video that goes on and on and     |\n"
            "| does not fit on one line                                 |\n"
            "+----------------------------------------------------------+\n");
}

Ref<UIAlertController> qualityMenu() {
  // The title is null and the message set, so the message alone forms the header.
  auto alert = UIAlertController::alertControllerWithTitle(nullptr, ns("Select video quality"),
                                                           UIAlertControllerStyleActionSheet);
  // 720p comes twice: actions with equal titles must each keep a row, not be merged.
  for (const char* q : {"1080p", "720p", "720p"})
    alert->addAction(UIAlertAction::actionWithTitle(ns(q), UIAlertActionStyleDefault, nullptr));
  alert->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
  return alert;
}

TEST_F(ScreenTest, AnActionSheetOverThePlayer) {
  add(label("Ocean waves"));
  // Rendered straight after an animated presentation, with no wait: the sheet must already be
  // there, in a box of its own below the player's.
  root->presentViewController(qualityMenu(), true, nullptr);
  EXPECT_EQ(renderScreen(),
            "+----------------------------------------------------------+\n"
            "| Ocean waves                                              |\n"
            "+----------------------------------------------------------+\n"
            "     +------------------------------------------------+\n"
            "     | Select video quality                           |\n"
            "     +------------------------------------------------+\n"
            "     | 1080p                                          |\n"
            "     | 720p                                           |\n"
            "     | 720p                                           |\n"
            "     +------------------------------------------------+\n"
            "     | Cancel                                         |\n"
            "     +------------------------------------------------+\n");
}

TEST_F(ScreenTest, AnActionSheetAsAPopover) {
  useDevice("pad");
  auto alert = UIAlertController::alertControllerWithTitle(nullptr, nullptr,
                                                           UIAlertControllerStyleActionSheet);
  alert->addAction(UIAlertAction::actionWithTitle(nullptr, UIAlertActionStyleDefault, nullptr));
  alert->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
  Ref<UIPopoverPresentationController> p = alert->popoverPresentationController();
  // No bit set means no permitted direction, which the popover row reports as "no arrow".
  p->setPermittedArrowDirections(0UL);
  p->setSourceView(root->view());
  // The rectangle is given in the source view's coordinates and comes back as origin, then size:
  // 20,15 400x300. Both anchor values are set before the sheet is presented.
  p->setSourceRect(CGRectMake(20, 15, 400, 300));
  root->presentViewController(alert, true, nullptr);
  EXPECT_EQ(renderScreen(),
            "+----------------------------------------------------------+\n"
            "|                                                          |\n"
            "+----------------------------------------------------------+\n"
            "     +------------------------------------------------+\n"
            "     | (popover at 20,15 400x300, no arrow)           |\n"
            "     +------------------------------------------------+\n"
            "     | (no title)                                     |\n"
            "     +------------------------------------------------+\n"
            "     | Cancel                                         |\n"
            "     +------------------------------------------------+\n");
}

TEST_F(ScreenTest, AnAlertWithTwoButtons) {
  auto alert = UIAlertController::alertControllerWithTitle(ns("Delete the video?"), ns("It cannot be undone."),
                                                           UIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
  // The two buttons share one row in the order they were added, where a sheet gives each action
  // its own, and the destructive style leaves no mark in the text.
  alert->addAction(UIAlertAction::actionWithTitle(ns("Delete"), UIAlertActionStyleDestructive, nullptr));
  root->presentViewController(alert, true, nullptr);
  EXPECT_EQ(renderScreen(),
            "+----------------------------------------------------------+\n"
            "|                                                          |\n"
            "+----------------------------------------------------------+\n"
            "     +------------------------------------------------+\n"
            "     | Delete the video?                              |\n"
            "     | It cannot be undone.                           |\n"
            "     +------------------------------------------------+\n"
            "     | [Cancel]  [Delete]                             |\n"
            "     +------------------------------------------------+\n");
}

TEST_F(ScreenTest, AnAlertViewOnTopOfASheet) {
  root->presentViewController(qualityMenu(), true, nullptr);
  // No variable keeps the alert view after this statement, so the test also relies on show() to
  // keep it on the screen until it is rendered.
  UIAlertView::initWithTitle(ns("Save failed"), nullptr, nullptr, ns("OK"), nullptr)->show();
  std::string screen = renderScreen();
  const char* alertBox =
      "     +------------------------------------------------+\n"
      "     | Save failed                                    |\n"
      "     +------------------------------------------------+\n"
      "     | [OK]                                           |\n"
      "     +------------------------------------------------+\n";
  // Without this stop a shorter screen would make the subtraction below wrap round, and substr
  // would throw out_of_range instead of the test failing with a message.
  ASSERT_GE(screen.size(), std::strlen(alertBox));
  EXPECT_EQ(screen.substr(screen.size() - std::strlen(alertBox)), alertBox) << screen;
  EXPECT_NE(screen.find("| Select video quality"), std::string::npos) << "the sheet stays beneath";
}

TEST_F(ScreenTest, AFullScreenControllerCoversWhatIsBeneath) {
  add(label("Home screen"));
  auto watch = make<UIViewController>();
  watch->view()->addSubview(label("Watch screen"));
  root->presentViewController(watch, false, nullptr);
  EXPECT_EQ(renderScreen(),
            "+----------------------------------------------------------+\n"
            "| Watch screen                                             |\n"
            "+----------------------------------------------------------+\n");
  // Dismissing must bring the covered text back, which shows that it was left out of the rendering
  // and not taken out of the view tree.
  root->dismissViewControllerAnimated(false, nullptr);
  EXPECT_NE(renderScreen().find("Home screen"), std::string::npos);
}

TEST(ScreenTextTest, WidthsAndWrapping) {
  EXPECT_EQ(uikit::displayWidth("abc"), 3u);
  // Width counts terminal columns, not bytes or characters: these two characters take two columns
  // each.
  EXPECT_EQ(uikit::displayWidth("视频"), 4u);
  EXPECT_EQ(uikit::displayWidth("é"), 1u);
  // "one two" fills the 7 columns exactly, and the blank at the break belongs to neither line.
  EXPECT_EQ(uikit::wrapText("one two three", 7), (std::vector<std::string>{"one two", "three"}));
  // A word longer than the line is cut at the width: 4, 4 and the remaining 2.
  EXPECT_EQ(uikit::wrapText("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  // Cut by columns: two wide characters fill 4, and the fifth is left alone.
  EXPECT_EQ(uikit::wrapText("视频总长度", 4), (std::vector<std::string>{"视频", "总长", "度"}));
  EXPECT_EQ(uikit::wrapText("a\nb", 10), (std::vector<std::string>{"a", "b"}));
  // The brackets count in the width: 12 leaves 10 cells, and half of them are filled.
  EXPECT_EQ(uikit::progressBar(0.5, 12), "[#####.....]");
  // Shares outside 0 to 1 are clamped, so -1 gives four empty cells and 7 four full ones.
  EXPECT_EQ(uikit::progressBar(-1, 6), "[....]");
  EXPECT_EQ(uikit::progressBar(7, 6), "[####]");
}

}  // namespace
