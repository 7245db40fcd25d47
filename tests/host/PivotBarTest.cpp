// The home screen's tab bar, rebuilt from the renderer it is handed, and the
// navigation-bar buttons: what the host does itself, and that its own calls
// go through the runtime, where a hook sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NSArray.h"
#include "foundation/NSString.h"
#include "pivot/HostTabs.h"
#include "pivot/YTPivotBarView.h"
#include "pivot/YTRightNavigationButtons.h"
#include "runtime/Block.h"
#include "screens/HostHomeViewController.h"
#include "substrate/Substrate.h"
#include "uikit/LayoutPass.h"
#include "uikit/UIWindow.h"

namespace host {
namespace {

// Reads the item views the bar has built, front to back, not the renderer it was given, so a
// comparison shows both the order and what really became a tab.
std::vector<std::string> identifiers(const YTPivotBarView* bar) {
  std::vector<std::string> out;
  for (const auto& item : bar->itemViews()) out.push_back(item->identifier());
  return out;
}

// The counterpart of identifiers() for the data side: it walks the renderer's own entries, so a
// test can tell an edited renderer from a bar that merely shows fewer tabs.
std::vector<std::string> identifiersOf(YTIPivotBarRenderer* renderer) {
  std::vector<std::string> out;
  for (const Ref<NSObject>& entry : *renderer->items())
    out.push_back(YTIPivotBarSupportedRenderers::identifierOf(entry));
  return out;
}

// Test hooks, installed once for the program and switched on per test, the way
// a tweak edits the renderer before the host's implementation runs.
const char* gRemoveBeforeHost = nullptr;
// Counts setRenderer: messages that arrive through the runtime. A direct C++ call that bypassed
// dispatch would leave it at 0.
int gHookedSetRenderer = 0;
bool gIgnoreTabHeight = false;

// Filled in by MSHookMessageEx with the implementation that was there before, which the hook calls
// to let the host do its work.
void (*orig_setRenderer)(id, SEL, id);
// Edits the renderer first and calls the original last, so the host builds its tabs from the
// shortened list. The other way round, the removed tab would already have a view.
void hook_setRenderer(id self, SEL cmd, id renderer) {
  ++gHookedSetRenderer;
  if (gRemoveBeforeHost) {
    auto items = msg<NSMutableArray*>(renderer, "itemsArray");
    // Stops at the first match. After a removal the later entries move down one: with FEshorts
    // gone from index 2, FEuploads sits there, and going on would skip it.
    for (unsigned long i = 0; i < items->count(); ++i)
      if (YTIPivotBarSupportedRenderers::identifierOf(items->objectAtIndex(i)) == gRemoveBeforeHost) {
        items->removeObjectAtIndex(i);
        break;
      }
  }
  orig_setRenderer(self, cmd, renderer);
}

void (*orig_setTabHeight)(id, SEL, double);
// Swallowing the message leaves the item view at the height it has without it, which is how a test
// tells a sent height from one set directly.
void hook_setTabHeight(id self, SEL cmd, double height) {
  if (!gIgnoreTabHeight) orig_setTabHeight(self, cmd, height);
}

class PivotBar : public ::testing::Test {
 protected:
  // Hooks once for the suite, not per test. Hooking the same selector again would store the hook
  // itself as the original, and the next call would recurse without end.
  static void SetUpTestSuite() {
    ASSERT_TRUE(MSHookMessageEx(YTPivotBarView::runtimeClass(), sel("setRenderer:"),
                                &hook_setRenderer, &orig_setRenderer));
    ASSERT_TRUE(MSHookMessageEx(YTPivotBarItemView::runtimeClass(), sel("setTabHeight:"),
                                &hook_setTabHeight, &orig_setTabHeight));
  }
  void SetUp() override {
    gRemoveBeforeHost = nullptr;
    gHookedSetRenderer = 0;
    gIgnoreTabHeight = false;
  }
  // The hooks stay installed after this suite, so the switches are put back here too; other tests
  // in the program then get the host's own behaviour.
  void TearDown() override { SetUp(); }

  // A bar in a visible window, so that layout passes reach it.
  Ref<YTPivotBarView> barInWindow() {
    // The fixture holds the window, which keeps it alive after this returns. The bar's 64 points
    // from y 780 end at 844, the window's bottom edge.
    window_ = make<UIWindow>(CGRectMake(0, 0, 390, 844));
    auto bar = make<YTPivotBarView>(CGRectMake(0, 780, 390, 64));
    window_->addSubview(bar);
    window_->makeKeyAndVisible();
    return bar;
  }
  // Does nothing for tests that made no window. The destructor calls it, and so does a test that
  // goes through several windows in a row.
  void TearDownWindow() {
    if (window_) window_->setHidden(true);
  }
  ~PivotBar() override { TearDownWindow(); }

  Ref<UIWindow> window_;
};

TEST_F(PivotBar, BuildsOneTabPerEntryInOrderWithTheFirstInItemView1) {
  auto bar = barInWindow();
  bar->setRenderer(makeTabsRenderer());
  EXPECT_EQ(identifiers(bar), (std::vector<std::string>{"FEhome", "FEexplore", "FEshorts",
                                                        "FEuploads", "FEsubscriptions",
                                                        "FElibrary"}));
  // MSHookIvar gives the address of the slot inside the object, not a copy of its value, so the
  // same pointer shows the new first tab after the second setRenderer.
  id* ivar = MSHookIvar<id>(bar, "_itemView1");
  ASSERT_NE(ivar, nullptr);
  EXPECT_EQ(*ivar, bar->itemViews().front().get());
  EXPECT_TRUE(bar->itemView1() == bar->itemViews().front());

  // A second renderer replaces the tabs; it does not add to them.
  auto fewer = make<YTIPivotBarRenderer>();
  fewer->items()->addObject(YTIPivotBarSupportedRenderers::item("FEsubscriptions", "Subs"));
  bar->setRenderer(fewer);
  EXPECT_EQ(identifiers(bar), std::vector<std::string>{"FEsubscriptions"});
  EXPECT_EQ(*ivar, bar->itemViews().front().get());
  // The old item views must leave the view tree as well as the itemViews list, or they would still
  // be drawn under the new tab.
  EXPECT_EQ(bar->subviewList().size(), 1u);
}

TEST_F(PivotBar, RegularAndIconOnlyEntriesAnswerTheirOwnSubRenderer) {
  auto renderer = makeTabsRenderer();
  for (const Ref<NSObject>& entry : *renderer->items()) {
    const std::string tab = YTIPivotBarSupportedRenderers::identifierOf(entry);
    auto item = msg<id>(entry, "pivotBarItemRenderer");
    auto icon = msg<id>(entry, "pivotBarIconOnlyItemRenderer");
    // Unequal booleans mean exactly one of the two sub-renderers is there, so the choice made
    // below cannot land on nil.
    EXPECT_NE(static_cast<bool>(item), static_cast<bool>(icon)) << tab;
    EXPECT_EQ(static_cast<bool>(icon), tab == "FEuploads") << tab;
    EXPECT_EQ(textOf(msg<NSString*>(item ? item : icon, "pivotIdentifier")), tab);
  }
}

TEST_F(PivotBar, RemovalsBeforeTheHostReachItsImplementation) {
  struct Case {
    const char* removed;
    std::vector<std::string> tabs;
  };
  // One removal from the middle, one of the icon-only entry, and one of the first entry, after
  // which FEexplore has to lead the row.
  const Case cases[] = {
      {"FEshorts", {"FEhome", "FEexplore", "FEuploads", "FEsubscriptions", "FElibrary"}},
      {"FEuploads", {"FEhome", "FEexplore", "FEshorts", "FEsubscriptions", "FElibrary"}},
      {"FEhome", {"FEexplore", "FEshorts", "FEuploads", "FEsubscriptions", "FElibrary"}},
  };
  for (const auto& c : cases) {
    // Bar and renderer are new for each case, because the hook edits the renderer in place and
    // renderersTaken counts over the bar's life.
    auto bar = make<YTPivotBarView>(CGRectMake(0, 0, 390, 64));
    auto renderer = makeTabsRenderer();
    gRemoveBeforeHost = c.removed;
    bar->setRenderer(renderer);
    EXPECT_EQ(identifiers(bar), c.tabs) << c.removed;
    EXPECT_EQ(identifiersOf(renderer), c.tabs) << "the renderer's own list is edited";
    EXPECT_EQ(bar->renderersTaken(), 1);
  }
}

TEST_F(PivotBar, TheHomeScreenHandsOverItsTabsByMessage) {
  // An empty catalog is enough, since the tabs do not come from it.
  auto home = make<HostHomeViewController>(Catalog{});
  gRemoveBeforeHost = "FElibrary";
  home->view();  // loads the view; viewDidLoad gives the tab bar its renderer
  EXPECT_EQ(gHookedSetRenderer, 1);
  ASSERT_TRUE(home->tabBar());
  EXPECT_EQ(home->tabBar()->itemViews().size(), std::size(kTabs) - 1);
}

TEST_F(PivotBar, EachLayoutPassSetsTheTitlesAgainAndSpreadsTheTabs) {
  auto bar = barInWindow();
  bar->setRenderer(makeTabsRenderer());
  uikit::runLayoutPass();
  ASSERT_EQ(bar->itemViews().size(), 6u);
  auto shorts = bar->itemViews()[2]->navigationButton();
  for (unsigned long state : {UIControlStateNormal, UIControlStateHighlighted,
                              UIControlStateSelected})
    EXPECT_EQ(textOf(shorts->titleForState(state)), "Shorts") << state;
  EXPECT_EQ(textOf(bar->itemViews()[3]->navigationButton()->titleForState(0)), "+");

  // Blanks two states by hand, then marks the tab for layout; the next pass must write "Shorts"
  // back over both.
  shorts->setTitle(ns(""), UIControlStateNormal);
  shorts->setTitle(ns("x"), UIControlStateHighlighted);
  bar->itemViews()[2]->setNeedsLayout();
  uikit::runLayoutPass();
  EXPECT_EQ(textOf(shorts->titleForState(UIControlStateNormal)), "Shorts");
  EXPECT_EQ(textOf(shorts->titleForState(UIControlStateHighlighted)), "Shorts");

  // Six tabs share 390 points, so each is 65 wide and tab 2 starts at 130. The values are whole,
  // so exact comparison is sound.
  for (size_t i = 0; i < 6; ++i) {
    CGRect f = bar->itemViews()[i]->frame();
    EXPECT_EQ(f.origin.x, 65.0 * static_cast<double>(i)) << i;
    EXPECT_EQ(f.size.width, 65.0) << i;
  }
  EXPECT_EQ(shorts->frame().size.width, 65.0);  // the button fills its tab
}

TEST_F(PivotBar, TabsAskForTheirHeightBySendingSetTabHeight) {
  struct Case {
    bool ignored;
    CGFloat height;
  };
  for (const Case& c : {Case{false, YTPivotBarItemView::kLabelledHeight},
                        Case{true, YTPivotBarItemView::kCompactHeight}}) {
    gIgnoreTabHeight = c.ignored;
    auto bar = barInWindow();
    bar->setRenderer(makeTabsRenderer());
    uikit::runLayoutPass();
    for (const auto& item : bar->itemViews())
      EXPECT_EQ(item->frame().size.height, c.height) << item->identifier();
    // Hides this case's window before barInWindow replaces it, so the next layout pass is about
    // the new bar.
    TearDownWindow();
  }
}

TEST_F(PivotBar, ANavigationButtonHiddenByOthersLeavesTheRow) {
  // The button row spans x 302 to 390, the window's right edge, with room for two buttons of 44.
  window_ = make<UIWindow>(CGRectMake(0, 0, 390, 844));
  auto buttons = YTRightNavigationButtons::create(CGRectMake(302, 0, 88, 44));
  window_->addSubview(buttons);
  window_->makeKeyAndVisible();
  auto mdx = buttons->MDXButton();
  ASSERT_TRUE(mdx);
  EXPECT_TRUE(mdx == buttons->buttons().front());
  EXPECT_TRUE(mdx->superview().get() == buttons.get());
  EXPECT_EQ(textOf(msg<NSString*>(buttons, "screenText")), "[Cast] [Search]");
  uikit::runLayoutPass();
  EXPECT_EQ(mdx->frame().origin.x, 0.0);

  // No layout pass runs before the text is read: screenText has to look at the hidden state
  // itself.
  mdx->setHidden(true);
  EXPECT_EQ(textOf(msg<NSString*>(buttons, "screenText")), "[Search]");
  mdx->setHidden(false);
  buttons->buttons()[1]->setHidden(true);
  buttons->setNeedsLayout();
  uikit::runLayoutPass();
  EXPECT_EQ(textOf(msg<NSString*>(buttons, "screenText")), "[Cast]");
  // Buttons are packed against the right end: 88 - 44 = 44. With both showing, Cast was pushed to
  // 0.
  EXPECT_EQ(mdx->frame().origin.x, 44.0);  // the right end is free for it
}

}  // namespace
}  // namespace host
