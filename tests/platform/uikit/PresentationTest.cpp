// Loading a controller's view, presenting and dismissing controllers, and the
// presentations the platform refuses.
#include <gtest/gtest.h>

#include <functional>

#include "KeyWindowTest.h"
#include "foundation/NSLog.h"

namespace {

// Counts the steps of loading its view; its own view is a plain view of 100 x 100.
class LoadCounter : public UIViewController {
  RT_DECLARE_CLASS(LoadCounter, UIViewController)
 public:
  int loads = 0;
  int didLoads = 0;

 private:
  // Registered as "loadView", it takes the place of the inherited loading, so it must call setView
  // itself: that is where the controller's view comes from.
  void loadViewImpl() {
    ++loads;
    setView(make<UIView>(CGRectMake(0, 0, 100, 100)));
  }
  // Runs after setView, so the read below finds a view. A second load would show as loads being 2.
  void viewDidLoadImpl() {
    ++didLoads;
    view();  // reading the view inside viewDidLoad must not load it again
  }
};

RT_DEFINE_CLASS(LoadCounter) {
  b.method<&LoadCounter::loadViewImpl>("loadView");
  b.method<&LoadCounter::viewDidLoadImpl>("viewDidLoad");
}

using PresentationTest = KeyWindowTest;

TEST_F(PresentationTest, TheViewLoadsOnFirstAccessAndOnce) {
  auto vc = make<LoadCounter>();
  // Checked before the first view() call, because reading the view is what loads it; asking
  // whether it is loaded must not.
  EXPECT_FALSE(vc->isViewLoaded());
  EXPECT_EQ(vc->loads, 0);
  Ref<UIView> first = vc->view();
  Ref<UIView> second = vc->view();
  EXPECT_EQ(first, second);
  EXPECT_EQ(vc->loads, 1);
  EXPECT_EQ(vc->didLoads, 1);
  // The width of 100 shows that the view is the one made in loadViewImpl.
  EXPECT_EQ(first->frame().size.width, 100);
}

TEST_F(PresentationTest, PresentingPutsTheControllerOnTopAndRunsTheCompletion) {
  auto sheet = make<UIViewController>();
  int completions = 0;
  // The block counts through a reference to the local variable. The next line expects the count at
  // once, with no drain of the main queue between, although the presentation is asked for as
  // animated.
  root->presentViewController(sheet, true, block([&] { ++completions; }).get());
  EXPECT_EQ(completions, 1);
  // The link must be set at both ends, and the window must know the sheet as its topmost layer.
  EXPECT_EQ(root->presentedViewController(), sheet);
  EXPECT_EQ(sheet->presentingViewController(), root);
  EXPECT_EQ(window->topPresentation(), sheet);
  EXPECT_EQ(sheet->view()->window(), window);
  // The presented view takes the window's size, whatever it was before.
  EXPECT_EQ(sheet->view()->frame(), window->bounds());
}

// One refused presentation and a piece of the message it must log. The name goes into the gtest
// name, so it may hold only letters, digits and underscores.
struct Refusal {
  const char* name;
  // Sets the scene up and returns the presentation to try: (presenter, presented).
  std::function<std::pair<Ref<UIViewController>, Ref<UIViewController>>(UIViewController* root)> setUp;
  const char* logFragment;
};

// Each scene is built to break one rule, so that the logged message tells which check refused it.
const Refusal kRefusals[] = {
    {"AlreadyPresenting",
     [](UIViewController* root) {
       // This first presentation is accepted and leaves root occupied; the pair returned asks root
       // for a second one.
       root->presentViewController(make<UIViewController>(), false, nullptr);
       return std::pair{Ref<UIViewController>(root), make<UIViewController>()};
     },
     "which is already presenting"},
    {"ControllerAlreadyPresentedByAnother",
     [](UIViewController* root) {
       auto shown = make<UIViewController>();
       root->presentViewController(shown, false, nullptr);
       auto second = make<UIViewController>();
       second->view()->setFrame(CGRectMake(0, 0, 10, 10));
       // The second controller's view is put into the window, and it presents nothing itself.
       // Without this the refusal could be for a presenter outside the window hierarchy and not
       // for shown being presented already.
       root->view()->addSubview(second->view());
       return std::pair{second, shown};
     },
     "already being presented"},
    {"PresenterNotInAWindow",
     [](UIViewController*) { return std::pair{make<UIViewController>(), make<UIViewController>()}; },
     "not in the window hierarchy"},
    {"OnItself",
     [](UIViewController* root) { return std::pair{Ref<UIViewController>(root), Ref<UIViewController>(root)}; },
     "on itself"},
    {"Nil",
     [](UIViewController* root) { return std::pair{Ref<UIViewController>(root), Ref<UIViewController>()}; },
     "nil modal view controller"},
};

class RefusedPresentation : public KeyWindowTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedPresentation, IsLoggedAndChangesNothing) {
  // The scene is set up before the state is noted and the log captured, since some scenes make a
  // valid presentation of their own.
  auto [presenter, presented] = GetParam().setUp(root);
  // Not always null: for AlreadyPresenting it is the controller root shows already, which must
  // still be there afterwards.
  Ref<UIViewController> before = presenter->presentedViewController();
  size_t layersBefore = window->presentations().size();
  fdn::LogCapture log(false);
  int completions = 0;
  presenter->presentViewController(presented, true, block([&] { ++completions; }).get());
  // A refused presentation must not run its completion, or callers would take it for done.
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(presenter->presentedViewController(), before);
  EXPECT_EQ(window->presentations().size(), layersBefore);
  EXPECT_TRUE(log.contains(GetParam().logFragment)) << "log: " << ::testing::PrintToString(log.texts());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedPresentation, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresentationTest, DismissingThePresentedControllerAsksItsPresenter) {
  auto sheet = make<UIViewController>();
  root->presentViewController(sheet, false, nullptr);
  int completions = 0;
  // The sheet has presented nothing itself, so the dismissal applies to the sheet and is carried
  // out by root, which presented it. The checks below cover both ends of the link, the window's
  // list and the view's place in the hierarchy.
  sheet->dismissViewControllerAnimated(true, block([&] { ++completions; }).get());
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_FALSE(sheet->presentingViewController());
  EXPECT_TRUE(window->presentations().empty());
  EXPECT_FALSE(sheet->view()->superview());
}

TEST_F(PresentationTest, DismissingTakesDownEverythingAbove) {
  auto middle = make<UIViewController>();
  auto top = make<UIViewController>();
  root->presentViewController(middle, false, nullptr);
  middle->presentViewController(top, false, nullptr);
  ASSERT_EQ(window->presentations().size(), 2u);
  // Sent to the lowest presenter: middle goes, and top with it, though root did not present top.
  // No link may remain, or presenting top again below would be refused as already presented.
  root->dismissViewControllerAnimated(false, nullptr);
  EXPECT_TRUE(window->presentations().empty());
  EXPECT_FALSE(middle->presentedViewController());
  EXPECT_FALSE(top->presentingViewController());
  // And the presenter is free to present again.
  root->presentViewController(top, false, nullptr);
  EXPECT_EQ(root->presentedViewController(), top);
}

TEST_F(PresentationTest, DismissingWithNothingPresentedDoesNothing) {
  auto lone = make<UIViewController>();
  int completions = 0;
  // The controller neither presents nor is presented, so there is nothing to take down, and the
  // completion is not run either.
  lone->dismissViewControllerAnimated(true, block([&] { ++completions; }).get());
  EXPECT_EQ(completions, 0);
}

}  // namespace
