// Action sheets and alerts: picking entries, popovers on large and small
// devices, the one-cancel rule; the alert view and its delegate.
#include <gtest/gtest.h>

#include "KeyWindowTest.h"
#include "Recorders.h"
#include "foundation/NSLog.h"
#include "uikit/SimulatedUser.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIAlertView.h"

namespace {

using AlertTest = KeyWindowTest;

// An alert without a title and with a short message, an action sheet unless another style is
// given. It has no entries; each test adds its own.
Ref<UIAlertController> sheet(long style = UIAlertControllerStyleActionSheet) {
  return UIAlertController::alertControllerWithTitle(nullptr, ns("Pick one"), style);
}

struct PopoverCase {
  const char* idiom;
  long style;
  bool hasPopover;
};

// The window fixture is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PopoverCases : public KeyWindowTest, public ::testing::WithParamInterface<PopoverCase> {};

TEST_P(PopoverCases, ExistOnlyForActionSheetsOnLargeScreens) {
  // The device is chosen before the alert is made, so that the alert sees it from the start.
  useDevice(GetParam().idiom);
  auto alert = sheet(GetParam().style);
  EXPECT_EQ(static_cast<bool>(alert->popoverPresentationController()), GetParam().hasPopover);
}

// All four pairs of device and style are listed, and a popover is expected in just one of them: an
// action sheet on a pad.
INSTANTIATE_TEST_SUITE_P(Devices, PopoverCases,
                         ::testing::Values(PopoverCase{"phone", UIAlertControllerStyleActionSheet, false},
                                           PopoverCase{"phone", UIAlertControllerStyleAlert, false},
                                           PopoverCase{"pad", UIAlertControllerStyleActionSheet, true},
                                           PopoverCase{"pad", UIAlertControllerStyleAlert, false}),
                         [](const auto& info) {
                           // Joined without a separator to keep the test name valid, as in
                           // padActionSheet.
                           return std::string(info.param.idiom) +
                                  (info.param.style == UIAlertControllerStyleAlert ? "Alert" : "ActionSheet");
                         });

TEST_F(AlertTest, APopoverKeepsItsAnchor) {
  useDevice("pad");
  auto alert = sheet();
  Ref<UIPopoverPresentationController> popover = alert->popoverPresentationController();
  ASSERT_TRUE(popover);
  // The same object has to come back on each call, or the anchor set through one call would be
  // lost to the next.
  EXPECT_EQ(popover, alert->popoverPresentationController()) << "one popover per alert";
  EXPECT_EQ(popover->permittedArrowDirections(), UIPopoverArrowDirectionAny);
  // Zero means no arrow at all, which must be kept as a value of its own and not taken for "not
  // set", as the default is any direction.
  popover->setPermittedArrowDirections(0UL);
  popover->setSourceView(root->view());
  popover->setSourceRect(CGRectMake(20, 15, 400, 300));
  EXPECT_EQ(popover->permittedArrowDirections(), 0UL);
  EXPECT_EQ(popover->sourceView(), root->view());
  EXPECT_EQ(popover->sourceRect(), CGRectMake(20, 15, 400, 300));
}

TEST_F(AlertTest, APopoverWithNothingToPointAtIsNotPresented) {
  useDevice("pad");
  auto alert = sheet();
  {
    // The capture lives in this block only, so the presentation after it is not recorded.
    fdn::LogCapture log(false);
    root->presentViewController(alert, true, nullptr);
    // The refusal is a log line that names the missing property, and root stays free to present
    // something else.
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(log.contains("sourceView"));
  }
  // The refused alert is used again: once it has a view to point at, the same object is presented.
  alert->popoverPresentationController()->setSourceView(root->view());
  root->presentViewController(alert, true, nullptr);
  EXPECT_EQ(root->presentedViewController().get(), alert.get());
}

TEST_F(AlertTest, PickingAnEntryDismissesTheSheetThenRunsItsHandler) {
  auto alert = sheet();
  int runs = 0;
  // Filled in by the handler, because the order can be seen only while it runs; after the pick the
  // sheet is gone in either order.
  bool dismissedFirst = false;
  UIAlertAction* seen = nullptr;
  alert->addAction(UIAlertAction::actionWithTitle(ns("Download"), UIAlertActionStyleDefault,
                                                  block([&](UIAlertAction* a) {
                                                    ++runs;
                                                    seen = a;
                                                    dismissedFirst = !root->presentedViewController();
                                                  }).get()));
  alert->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
  root->presentViewController(alert, true, nullptr);

  ASSERT_TRUE(uikit::sim::pickAlertAction("Download"));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(dismissedFirst);
  // The handler receives the very action that was added, not a copy.
  EXPECT_EQ(seen, alert->actionList()[0].get());
  EXPECT_FALSE(uikit::sim::topPresentedController());
}

// This works because the first sheet is dismissed before its handler runs, so root is free to
// present again. If the handler ran first, root would still be presenting the first sheet.
TEST_F(AlertTest, AHandlerMayPresentTheNextSheet) {
  auto first = sheet();
  auto second = sheet();
  first->addAction(UIAlertAction::actionWithTitle(
      ns("Next"), UIAlertActionStyleDefault,
      block([&](UIAlertAction*) { root->presentViewController(second, true, nullptr); }).get()));
  root->presentViewController(first, true, nullptr);
  ASSERT_TRUE(uikit::sim::pickAlertAction("Next"));
  EXPECT_EQ(uikit::sim::topPresentedController().get(), second.get());
}

// An entry with no handler can be picked, and the pick still dismisses the sheet.
TEST_F(AlertTest, TheCancelEntryOnlyCloses) {
  auto alert = sheet();
  alert->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
  root->presentViewController(alert, true, nullptr);
  ASSERT_TRUE(uikit::sim::pickAlertAction("Cancel"));
  EXPECT_FALSE(root->presentedViewController());
}

TEST_F(AlertTest, OnlyOneCancelEntryIsTaken) {
  auto alert = sheet();
  alert->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
  // Starts after the first cancel entry was added, so the message found below comes from a later
  // addition.
  fdn::LogCapture log(false);
  alert->addAction(UIAlertAction::actionWithTitle(ns("Close"), UIAlertActionStyleCancel, nullptr));
  // Added after the refused entry to show that the alert still takes others. The list is then
  // Cancel and Delete, with no gap where Close would have been.
  alert->addAction(UIAlertAction::actionWithTitle(ns("Delete"), UIAlertActionStyleDestructive, nullptr));
  ASSERT_EQ(alert->actionList().size(), 2u);
  EXPECT_EQ(textOf(alert->actionList()[1]->title()), "Delete");
  EXPECT_TRUE(log.contains("only have one action"));
}

TEST_F(AlertTest, PickingWhatIsNotThereIsAnErrorThatNamesTheEntries) {
  EXPECT_FALSE(uikit::sim::pickAlertAction("Cancel")) << "nothing is presented";
  auto alert = sheet();
  alert->addAction(UIAlertAction::actionWithTitle(ns("720p"), UIAlertActionStyleDefault, nullptr));
  auto off = UIAlertAction::actionWithTitle(ns("1080p"), UIAlertActionStyleDefault, nullptr);
  // Disabled but still listed, so that a pick fails for its state and not because the title is
  // unknown.
  off->setEnabled(false);
  alert->addAction(off);
  root->presentViewController(alert, true, nullptr);

  // The title matches no entry; the error quotes the titles that are there, so a test script with
  // a typing mistake can be put right from the message.
  fdn::Status missing = uikit::sim::pickAlertAction("480p");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("\"720p\""), std::string::npos) << missing.error().message;
  EXPECT_FALSE(uikit::sim::pickAlertAction("1080p")) << "a disabled entry cannot be picked";
  // Neither failed pick may close the alert.
  EXPECT_EQ(root->presentedViewController().get(), alert.get());
}

TEST_F(AlertTest, TheAlertViewShowsOverTheKeyWindowUntilItsButtonIsTapped) {
  auto delegate = make<AlertViewDelegate>();
  // No message and no other buttons: the cancel title makes the single button, at index 0.
  auto alert = UIAlertView::initWithTitle(ns("Save failed"), nullptr, delegate, ns("OK"), nullptr);
  EXPECT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  alert->show();
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->window(), window);
  EXPECT_EQ(uikit::sim::topAlertView(), alert);

  // An unknown title fails and leaves the alert up, so the next line still has something to tap.
  // That call names no button and takes OK.
  EXPECT_FALSE(uikit::sim::tapAlertViewButton("Retry"));
  ASSERT_TRUE(uikit::sim::tapAlertViewButton());
  EXPECT_FALSE(alert->isVisible());
  // The list is compared as a whole: the click comes before the dismissal, and the failed tap on
  // Retry has added nothing.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"clicked 0", "dismissed 0"}));
  EXPECT_FALSE(uikit::sim::tapAlertViewButton()) << "no alert is left";
}

// The cancel button comes first, then the others in the order given: Cancel is 0, One is 1 and Two
// is 2. Asking for index 3, one past the end, gives no title.
TEST_F(AlertTest, AnAlertViewKeepsItsButtonsInOrder) {
  auto alert = UIAlertView::initWithTitle(ns("t"), ns("m"), nullptr, ns("Cancel"),
                                          NSArray::arrayWithObjects({ns("One").get(), ns("Two").get()}));
  ASSERT_EQ(alert->numberOfButtons(), 3);
  EXPECT_EQ(textOf(alert->buttonTitleAtIndex(2)), "Two");
  EXPECT_FALSE(alert->buttonTitleAtIndex(3));
  EXPECT_EQ(alert->buttonIndexTitled("One"), 1);
}

TEST_F(AlertTest, AnAlertViewWithoutAKeyWindowIsNotShown) {
  // A hidden window is no longer key, which leaves the alert without a window to show over. show()
  // then logs a line and does nothing visible.
  window->setHidden(true);
  auto alert = UIAlertView::initWithTitle(ns("t"), nullptr, nullptr, ns("OK"), nullptr);
  fdn::LogCapture log(false);
  alert->show();
  EXPECT_FALSE(alert->isVisible());
  EXPECT_TRUE(log.contains("no key window"));
}

}  // namespace
