// The host's screens as text, for a few fixed screens: what host-sim prints
// for `screen`, and what the end-to-end tests of the tweaks read.
#include <gtest/gtest.h>

#include <functional>

#include "ScratchHost.h"
#include "foundation/NSString.h"
#include "screens/HostScreens.h"
#include "uikit/LayoutPass.h"
#include "uikit/UIAlertController.h"

namespace host {
namespace {

// The durations cover both time formats: 75.5 seconds prints as 1:15 with the fraction dropped,
// and 3725 = 3600 + 2 * 60 + 5 prints as 1:02:05. The second video also uses the other player
// kind.
Catalog twoVideos() {
  Catalog c;
  c.videos = {testing::sampleVideo("clip1"), testing::sampleVideo("clip2", PlayerKind::Queue)};
  c.videos[1].title = "A much longer title";
  c.videos[1].duration = 3725;
  return c;
}

// What a focus-mode tweak leaves: the first tab hidden, the titles of the
// normal and selected states blank, the cast button hidden.
void declutter(HostScreens& screens) {
  // This sets titles and hidden flags but does not mark the tabs for layout. A tab that is laid
  // out again writes its titles back, and the expected row has to stay blank through the pass that
  // follows.
  YTPivotBarView* bar = screens.home()->tabBar();
  for (const auto& item : bar->itemViews()) {
    item->navigationButton()->setTitle(ns(""), UIControlStateNormal);
    item->navigationButton()->setTitle(ns(""), UIControlStateSelected);
  }
  // A hidden tab gives up its place in the printed row, so six tabs become five blank ones.
  bar->itemViews().front()->setHidden(true);
  screens.home()->navigationButtons()->MDXButton()->setHidden(true);
}

// A video must be opened first, because the sheet is presented from the watch screen's controller.
// A failed ASSERT here leaves this helper only; the calling test still goes on to compare the
// screen.
void presentSheet(HostScreens& screens) {
  ASSERT_TRUE(screens.openVideo("clip2"));
  auto sheet = UIAlertController::alertControllerWithTitle(nullptr, ns("Pick a quality"),
                                                           UIAlertControllerStyleActionSheet);
  // The handlers are null because no action is chosen; the titles are what gets printed, in the
  // order they are added.
  sheet->addAction(UIAlertAction::actionWithTitle(ns("1080p"), UIAlertActionStyleDefault, nullptr));
  sheet->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
  screens.watching()->presentViewController(sheet, true, nullptr);
  ASSERT_TRUE(screens.watching()->presentedViewController().get() == sheet.get());
}

// One screen to compare: act changes it after it is shown, and may be null to take the screen as
// it first appears.
struct ScreenCase {
  const char* what;
  Catalog catalog;
  std::function<void(HostScreens&)> act;
  const char* screen;
};

TEST(ScreenText, FixedScreens) {
  // The comparison is exact, so padding counts, and so does the newline before each closing
  // parenthesis of a raw string.
  const ScreenCase cases[] = {
      {"home", twoVideos(), nullptr, R"(+----------------------------------------------------------+
| Host                                                     |
| [Cast] [Search]                                          |
| clip1  Sample clip1  (1:15)                              |
| clip2  A much longer title  (1:02:05)                    |
| [Home] [Explore] [Shorts] [+] [Subscriptions] [Library]  |
+----------------------------------------------------------+
)"},
      {"home with an empty catalog", Catalog{}, nullptr,
       R"(+----------------------------------------------------------+
| Host                                                     |
| [Cast] [Search]                                          |
| No videos in the catalog                                 |
| [Home] [Explore] [Shorts] [+] [Subscriptions] [Library]  |
+----------------------------------------------------------+
)"},
      {"home decluttered", twoVideos(), declutter,
       R"(+----------------------------------------------------------+
| Host                                                     |
| [Search]                                                 |
| clip1  Sample clip1  (1:15)                              |
| clip2  A much longer title  (1:02:05)                    |
| [ ] [ ] [ ] [ ] [ ]                                      |
+----------------------------------------------------------+
)"},
      {"watch", twoVideos(), [](HostScreens& s) { ASSERT_TRUE(s.openVideo("clip2")); },
       R"(+----------------------------------------------------------+
| [Back]                                                   |
| > A much longer title                                    |
| 0:00 / 1:02:05                                           |
+----------------------------------------------------------+
)"},
      {"watch, then another video", twoVideos(),
       [](HostScreens& s) {
         // Opens the second video without going back first. The expected text has clip1 alone, so
         // it must replace clip2 and not stack on it.
         ASSERT_TRUE(s.openVideo("clip2"));
         ASSERT_TRUE(s.openVideo("clip1"));
       },
       R"(+----------------------------------------------------------+
| [Back]                                                   |
| > Sample clip1                                           |
| 0:00 / 1:15                                              |
+----------------------------------------------------------+
)"},
      {"watch with a sheet", twoVideos(), presentSheet,
       R"(+----------------------------------------------------------+
| [Back]                                                   |
| > A much longer title                                    |
| 0:00 / 1:02:05                                           |
+----------------------------------------------------------+
     +------------------------------------------------+
     | Pick a quality                                 |
     +------------------------------------------------+
     | 1080p                                          |
     +------------------------------------------------+
     | Cancel                                         |
     +------------------------------------------------+
)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostScreens screens(c.catalog);
    // Showing comes before act, since declutter reaches for tabs and buttons that must already
    // exist.
    screens.show();
    // An act given as nullptr is an empty std::function, and calling that would throw.
    if (c.act) c.act(screens);
    // Settles the changes made by act before the text is read.
    uikit::runLayoutPass();
    EXPECT_EQ(screens.screenText(), c.screen);
    // Takes this case's window off the screen so that it does not take part in the layout passes
    // of later cases.
    screens.window()->setHidden(true);
  }
}

// A failed open reports an error value instead of throwing. Its message lists the ids in catalog
// order, and no watch screen is left behind.
TEST(ScreenText, OpeningAnUnknownVideoNamesTheCatalogsIds) {
  HostScreens screens(twoVideos());
  screens.show();
  auto st = screens.openVideo("clip3");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "no video \"clip3\" in the catalog (it has clip1, clip2)");
  EXPECT_EQ(screens.watching(), nullptr);
  screens.window()->setHidden(true);
}

}  // namespace
}  // namespace host
