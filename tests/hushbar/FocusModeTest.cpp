// Focus mode in the simulated host, with Hushbar loaded and both switches on.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HostIdentity.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Process.h"
#include "foundation/core/DevicePath.h"
#include "pivot/HostTabs.h"
#include "pivot/YTPivotBarView.h"
#include "pivot/YTRightNavigationButtons.h"
#include "substrate/Substrate.h"
#include "uikit/LayoutPass.h"
#include "uikit/UIControl.h"

namespace {

// Prepares the one process that all tests here share. The order matters: the device folders exist
// before the process starts on them, and both switches are stored before the library is loaded,
// because it reads them at load.
class HushbarLoaded : public ::testing::Environment {
 public:
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folders.
    std::string root = (std::filesystem::temp_directory_path() /
                        ("hushbar-test-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(root);
    ASSERT_TRUE(fdn::device::createLayout(root).ok());
    fdn::startProcess({root, host::kBundleId, host::kAppName, host::kAppName});
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBoolForKey(true, ns("Enabledvtr"));
    defaults->setBoolForKey(true, ns("kEnableFocusMode"));
    // RTLD_NOW resolves every symbol at once, so a missing one fails here with dlerror's text and
    // not in the middle of a test. The handle is not kept or closed, so the hooks stay in place
    // for the whole run.
    ASSERT_NE(dlopen(HUSHBAR_SO, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
    root_ = root;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

 private:
  std::string root_;
};

// Runs during static initialization, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HushbarLoaded);

// One tab to put in a renderer; iconOnly picks which of the two kinds of entry holds it.
struct Entry {
  const char* identifier;
  bool iconOnly;
};

// Adds straight to the array that itemsArray answers, which works because that is the renderer's
// own list and not a copy.
Ref<YTIPivotBarRenderer> rendererOf(const std::vector<Entry>& entries) {
  auto r = make<YTIPivotBarRenderer>();
  auto items = msg<NSMutableArray*>(r, "itemsArray");
  for (const auto& e : entries)
    items->addObject(e.iconOnly ? YTIPivotBarSupportedRenderers::iconOnly(e.identifier, "+")
                                : YTIPivotBarSupportedRenderers::item(e.identifier, e.identifier));
  return r;
}

// Keeps the order of the bar's item views, so comparing the result checks order as well as
// presence.
std::vector<std::string> tabsOf(YTPivotBarView* bar) {
  std::vector<std::string> ids;
  for (const auto& v : bar->itemViews()) ids.push_back(v->identifier());
  return ids;
}

// The tabs given to the bar and those that must be left, both in order.
struct RemovalCase {
  const char* what;
  std::vector<Entry> given;
  std::vector<std::string> kept;
};

// A removal matches the kind of entry as well as the identifier: FEuploads goes only from an
// icon-only entry, and FEexplore, FEshorts and FElibrary only from regular ones. It takes the
// first match alone, so of two FEshorts entries the second stays.
TEST(FocusMode, RemovesTheFourTabsBeforeTheHostTakesTheRenderer) {
  const RemovalCase cases[] = {
      {"the host's own tabs",
       {{"FEhome", false}, {"FEexplore", false}, {"FEshorts", false}, {"FEuploads", true},
        {"FEsubscriptions", false}, {"FElibrary", false}},
       {"FEhome", "FEsubscriptions"}},
      {"two shorts entries lose only the first",
       {{"FEshorts", false}, {"FEhome", false}, {"FEshorts", false}},
       {"FEhome", "FEshorts"}},
      {"uploads in a regular entry stays", {{"FEuploads", false}, {"FEhome", false}}, {"FEuploads", "FEhome"}},
      {"the other three in icon-only entries stay",
       {{"FEexplore", true}, {"FEshorts", true}, {"FElibrary", true}},
       {"FEexplore", "FEshorts", "FElibrary"}},
      {"none of the four", {{"FEhome", false}, {"FEsubscriptions", false}}, {"FEhome", "FEsubscriptions"}},
      {"an empty list", {}, {}},
  };
  for (const auto& c : cases) {
    // A new bar for each case, so that renderersTaken() counts only the one message sent below.
    auto bar = make<YTPivotBarView>(CGRectMake(0, 780, 390, 64));
    auto renderer = rendererOf(c.given);
    msg<void>(bar, "setRenderer:", renderer);
    EXPECT_EQ(tabsOf(bar), c.kept) << c.what;
    EXPECT_EQ(bar->renderersTaken(), 1) << c.what << ": the host's setRenderer: runs exactly once";
    EXPECT_EQ(msg<NSArray*>(renderer, "itemsArray")->count(), c.kept.size())
        << c.what << ": the removals edit the renderer's own list";
  }
}

TEST(FocusMode, ARendererWithoutAListStillReachesTheHost) {
  auto bar = make<YTPivotBarView>(CGRectMake(0, 780, 390, 64));
  // The cast gives the argument the type id; a bare nullptr would be passed on as std::nullptr_t.
  msg<void>(bar, "setRenderer:", static_cast<id>(nullptr));
  EXPECT_EQ(bar->renderersTaken(), 1);
}

// Builds a bar with the host's own tabs and lays it out, the bar first and then each tab.
// setNeedsLayout comes before layoutIfNeeded because the latter does nothing for a view that is
// not marked.
Ref<YTPivotBarView> laidOutHostBar() {
  auto bar = make<YTPivotBarView>(CGRectMake(0, 780, 390, 64));
  msg<void>(bar, "setRenderer:", host::makeTabsRenderer());
  msg<void>(bar, "setNeedsLayout");
  msg<void>(bar, "layoutIfNeeded");
  for (const auto& tab : bar->itemViews()) {
    msg<void>(tab, "setNeedsLayout");
    msg<void>(tab, "layoutIfNeeded");
  }
  return bar;
}

TEST(FocusMode, BlanksNormalAndSelectedTitlesAfterEveryLayoutPass) {
  auto bar = laidOutHostBar();
  // Without this an empty bar would pass, since the loops below would check nothing.
  ASSERT_FALSE(bar->itemViews().empty());
  // The second pass shows that the titles are still blank when layout runs again, not only after
  // the first time.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& tab : bar->itemViews()) {
      msg<void>(tab, "layoutSubviews");
      auto button = tab->navigationButton();
      EXPECT_EQ(textOf(button->titleForState(UIControlStateNormal)), "") << tab->identifier();
      EXPECT_EQ(textOf(button->titleForState(UIControlStateSelected)), "") << tab->identifier();
      EXPECT_NE(textOf(button->titleForState(UIControlStateHighlighted)), "")
          << tab->identifier() << ": the highlighted title is the host's";
    }
  }
}

TEST(FocusMode, TabHeightsStayAsTheyAre) {
  auto bar = laidOutHostBar();
  for (const auto& tab : bar->itemViews()) {
    double before = msg<CGRect>(tab, "frame").size.height;
    // Tries zero and two other heights, so at least two of them differ from the present one and an
    // obeyed message would show.
    for (double h : {0.0, 20.0, 120.0}) msg<void>(tab, "setTabHeight:", h);
    EXPECT_EQ(msg<CGRect>(tab, "frame").size.height, before) << tab->identifier();
  }
}

TEST(FocusMode, TheFirstItemViewIsHiddenAndReportedAbsent) {
  auto bar = laidOutHostBar();
  EXPECT_EQ(msg<id>(bar, "itemView1"), nullptr);
  // The getter answers null, so the view is reached through the instance variable. The first check
  // is that the variable was found, the second that it holds a view.
  id* held = MSHookIvar<id>(bar.get(), "_itemView1");
  ASSERT_NE(held, nullptr);
  ASSERT_NE(*held, nullptr) << "the host still holds its item view";
  msg<void>(bar, "layoutSubviews");
  EXPECT_TRUE(msg<bool>(*held, "isHidden"));
}

// The setHidden: messages that reach one button, through a hook on UIButton.
struct HiddenSends {
  // Compared by address only; while it is null, messages to real buttons are not counted.
  UIButton* watched = nullptr;
  int count = 0;
};

// The hook is a plain function and cannot capture anything, so it shares its count with the test
// through this static.
HiddenSends& hiddenSends() {
  static HiddenSends sends;
  return sends;
}

void (*origSetHidden)(id, SEL, bool);
// Counts the watched button only but passes every message on, so all buttons still change as
// usual.
void countedSetHidden(id self, SEL cmd, bool hidden) {
  if (self == hiddenSends().watched) ++hiddenSends().count;
  origSetHidden(self, cmd, hidden);
}

struct CastCase {
  const char* what;
  bool hiddenBefore;
  int sendsExpected;  // setHidden: sent to the cast button by the layout pass
};

TEST(FocusMode, HidesTheCastButtonOfTheNavigationButtons) {
  // The static makes the hook go in once, even when the test is repeated in one process. A second
  // hook would store countedSetHidden as its own original, and it would then call itself without
  // end.
  static const bool hooked =
      MSHookMessageEx(UIButton::runtimeClass(), sel("setHidden:"), &countedSetHidden, &origSetHidden);
  ASSERT_TRUE(hooked);
  const CastCase cases[] = {
      {"a visible cast button", false, 1},
      {"a cast button hidden already is not touched", true, 0},
  };
  for (const auto& c : cases) {
    auto buttons = YTRightNavigationButtons::create(CGRectMake(250, 44, 140, 44));
    ASSERT_FALSE(buttons->buttons().empty());
    Ref<UIButton> cast = buttons->MDXButton();
    // Sent before the watch starts, so this message is not part of the count.
    if (c.hiddenBefore) msg<void>(cast, "setHidden:", true);
    hiddenSends() = {cast.get(), 0};
    msg<void>(buttons, "layoutSubviews");
    EXPECT_TRUE(msg<bool>(cast, "isHidden")) << c.what;
    EXPECT_EQ(hiddenSends().count, c.sendsExpected) << c.what;
    // Starts at 1 because the cast button is the first of the buttons.
    for (size_t i = 1; i < buttons->buttons().size(); ++i)
      EXPECT_FALSE(msg<bool>(buttons->buttons()[i], "isHidden")) << c.what << ": only that one button";
    // Stops the watch before the button goes away at the end of the round, so no stale address is
    // left to match.
    hiddenSends() = {};
  }
}

}  // namespace
