// Layout passes on the main run loop: when views are laid out, in which order,
// and which views wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeyWindowTest.h"
#include "runtime/Class.h"

namespace {

// One list for every NamedView and for addedLayout below, so the order of its entries is the order
// of layout across views. It outlives a test, which is why SetUp empties it.
std::vector<std::string> laidOut;

// Writes its name into laidOut at each layoutSubviews.
class NamedView : public UIView {
  RT_DECLARE_CLASS(NamedView, UIView)
 public:
  NamedView() = default;
  explicit NamedView(std::string name) : UIView(CGRectMake(0, 0, 100, 100)), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  // Not a C++ override: it is reached only through the "layoutSubviews" selector it is registered
  // under below.
  void layoutSubviewsImpl() { laidOut.push_back(name_); }
  std::string name_;
};

RT_DEFINE_CLASS(NamedView) { b.method<&NamedView::layoutSubviewsImpl>("layoutSubviews"); }

// A view class that gets its layoutSubviews only at run time, as a tweak adds one.
class PlainView : public UIView {
  RT_DECLARE_CLASS(PlainView, UIView)
 public:
  using UIView::UIView;
};
// Registers no method: class_addMethod succeeds only where the class itself has none of that name,
// so a layoutSubviews here would fail the ASSERT_TRUE in the last test.
RT_DEFINE_CLASS(PlainView) {}

class LayoutTest : public KeyWindowTest {
 protected:
  void SetUp() override {
    KeyWindowTest::SetUp();
    // Work queued while the window was set up runs here, before the list is emptied; in the other
    // order its layouts could count towards the test.
    drainMainQueue();
    laidOut.clear();
  }
};

TEST_F(LayoutTest, TheNextPassLaysOutAndOnlyOnce) {
  auto view = make<NamedView>("a");
  root->view()->addSubview(view);
  EXPECT_TRUE(laidOut.empty()) << "layout waits for the pass";
  drainMainQueue();
  EXPECT_EQ(laidOut, std::vector<std::string>{"a"});

  // Three marks before one pass give one more entry: the list grows from {"a"} to {"a", "a"}.
  view->setNeedsLayout();
  view->setNeedsLayout();
  view->setNeedsLayout();
  drainMainQueue();
  EXPECT_EQ(laidOut, (std::vector<std::string>{"a", "a"}));
  drainMainQueue();
  EXPECT_EQ(laidOut.size(), 2u) << "nothing needs layout any more";
}

TEST_F(LayoutTest, ParentsBeforeChildren) {
  auto parent = make<NamedView>("parent");
  auto child = make<NamedView>("child");
  auto grandchild = make<NamedView>("grandchild");
  // Attached from the bottom up, so a pass that went by the order of attachment would not give the
  // expected list.
  child->addSubview(grandchild);
  parent->addSubview(child);
  root->view()->addSubview(parent);
  drainMainQueue();
  EXPECT_EQ(laidOut, (std::vector<std::string>{"parent", "child", "grandchild"}));
}

TEST_F(LayoutTest, ViewsInNoWindowWaitForOne) {
  auto view = make<NamedView>("a");
  view->setNeedsLayout();
  drainMainQueue();
  EXPECT_TRUE(laidOut.empty());
  // No second setNeedsLayout is sent; joining the window is enough.
  root->view()->addSubview(view);
  drainMainQueue();
  EXPECT_EQ(laidOut, std::vector<std::string>{"a"});
}

TEST_F(LayoutTest, LayoutIfNeededLaysOutAtOnce) {
  auto view = make<NamedView>("a");
  root->view()->addSubview(view);
  // The main queue has not been drained since the view was added, so the entry checked next comes
  // from this call.
  view->layoutIfNeeded();
  EXPECT_EQ(laidOut, std::vector<std::string>{"a"});
  drainMainQueue();
  EXPECT_EQ(laidOut.size(), 1u) << "the pass finds nothing left";
}

TEST_F(LayoutTest, ResizingMarksTheViewMovingDoesNot) {
  auto view = make<NamedView>("a");
  root->view()->addSubview(view);
  drainMainQueue();
  laidOut.clear();
  // The size stays 100 x 100 and only the origin changes. The next setFrame keeps that origin and
  // widens the view from 100 to 120, so each call tests one change alone.
  view->setFrame(CGRectMake(30, 40, 100, 100));
  drainMainQueue();
  EXPECT_TRUE(laidOut.empty());
  view->setFrame(CGRectMake(30, 40, 120, 100));
  drainMainQueue();
  EXPECT_EQ(laidOut, std::vector<std::string>{"a"});
}

TEST_F(LayoutTest, EverythingNowLaysOutEveryVisibleView) {
  auto a = make<NamedView>("a");
  auto b = make<NamedView>("b");
  b->setHidden(true);
  root->view()->addSubview(a);
  root->view()->addSubview(b);
  drainMainQueue();
  laidOut.clear();
  // Nothing has marked a or b since the drain, so the two entries show that this call needs no
  // mark. The hidden b is expected as well.
  uikit::layoutEverythingNow();
  EXPECT_EQ(laidOut, (std::vector<std::string>{"a", "b"}));
}

void addedLayout(id, SEL) { laidOut.push_back("added at run time"); }

TEST_F(LayoutTest, ThePassSendsLayoutSubviewsThroughTheRuntime) {
  ASSERT_TRUE(class_addMethod(PlainView::runtimeClass(), sel("layoutSubviews"),
                              reinterpret_cast<IMP>(&addedLayout), "v@:"));
  auto view = make<PlainView>(CGRectMake(0, 0, 10, 10));
  root->view()->addSubview(view);
  drainMainQueue();
  EXPECT_EQ(laidOut, std::vector<std::string>{"added at run time"});
}

}  // namespace
