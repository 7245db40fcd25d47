// The picture of the screen, probed where a fault would show: what is hidden
// is not drawn, labels keep their alignment and draw Chinese with glyphs,
// sheets and popovers sit where their anchors say, and each entry is a target.
#include <gtest/gtest.h>

#include <filesystem>

#include "KeyWindowTest.h"
#include "PictureProbe.h"
#include "uikit/ScreenPicture.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/detail/AlertPicture.h"

namespace {

using namespace picture_probe;
using uikit::PictureTarget;
using uikit::RGBA;

constexpr RGBA kRed{1, 0, 0, 1};
constexpr RGBA kWhite{1, 1, 1, 1};

class PictureTest : public KeyWindowTest {
 protected:
  void add(UIView* v) { root->view()->addSubview(v); }
  // The window and its root view at the size of the device's screen.
  void useScreenOf(const char* idiom) {
    // The order matters: the screen's bounds depend on the device chosen, and the root view's
    // frame on the window's new bounds. For "pad" they become 820 x 1180.
    useDevice(idiom);
    window->setFrame(UIScreen::mainScreen()->bounds());
    root->view()->setFrame(window->bounds());
  }
  // A plain rectangle of one colour, to be found again by the colour of its pixels.
  Ref<UIView> box(CGRect frame, RGBA color) {
    auto v = make<UIView>(frame);
    v->setBackgroundColor(make<UIColor>(color));
    return v;
  }
  // Finds the first target with exactly this title, or null, so callers assert the result before
  // they read it. It points at an element of p.targets(): keep the picture alive while using it.
  const PictureTarget* target(uikit::Painter& p, const std::string& title) {
    for (const auto& t : p.targets())
      if (t.title == title) return &t;
    return nullptr;
  }
};

TEST_F(PictureTest, ThePhoneScreenIsDrawnAtTwicePoints) {
  auto picture = uikit::pictureOfScreen();
  EXPECT_EQ(picture->size(), CGSizeMake(390, 844));
  auto encoded = picture->pngBytes();
  ASSERT_TRUE(encoded) << encoded.error().message;
  const std::string png = *encoded;
  // Width and height are the two four-byte numbers at offsets 16 and 20 of a PNG, so at least 24
  // bytes must be there before word() reads them.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The header's width and height, big-endian, in pixels.
  auto word = [&](size_t at) {
    // The casts matter where char is signed: a byte of 0x80 or more would turn negative and its
    // sign bits would spoil the OR. The height 1688 is 0x0698, so its last byte, 0x98, is such a
    // case; 6 * 256 + 152 gives 1688.
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // Twice the size in points: 390 x 844 becomes 780 x 1688.
  EXPECT_EQ(word(16), 780);
  EXPECT_EQ(word(20), 1688);
}

TEST_F(PictureTest, APictureCairoCannotMakeSaysWhyAndDrawsNothing) {
  // Past the largest image surface Cairo makes (32767 pixels a side).
  uikit::Painter p(CGSizeMake(20000, 10), 2);
  // 20000 x 10 points at scale 2 ask for 40000 x 20 pixels, and the width is past the limit. The
  // painter still exists afterwards and carries the error in its status.
  ASSERT_FALSE(p.status());
  EXPECT_NE(p.status().error().message.find("no picture of 40000 x 20 pixels"), std::string::npos)
      << p.status().error().message;
  // Drawing on a failed painter must be harmless. Had this fill taken effect, the pixel at (1, 1)
  // would be opaque; an alpha of 0 shows that nothing was drawn.
  p.fillRect(CGRectMake(0, 0, 100, 10), RGBA{1, 0, 0, 1});
  p.drawText("still nothing", CGRectMake(0, 0, 100, 10), {});
  EXPECT_EQ(p.pixelAt(CGPointMake(1, 1)).a, 0);
  auto png = p.pngBytes();
  ASSERT_FALSE(png);
  // Encoding hands on the reason the painter failed, not a later error of its own.
  EXPECT_EQ(png.error().message, p.status().error().message);
  const std::string file = std::filesystem::temp_directory_path() / "never-written.png";
  EXPECT_FALSE(uikit::writePictureFile(p, file));
  // A refused write must not leave even an empty file behind. The check relies on no file of that
  // name having been there before.
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Which level is hidden and whether the content must then be seen. hideView applies to the box and
// the label alike, hideParent only to the view that holds them.
struct HiddenCase {
  const char* name;
  bool hideView, hideParent;
  bool drawn;
};

TEST_F(PictureTest, HiddenViewsAndWhatTheyHoldAreLeftOut) {
  const HiddenCase cases[] = {
      {"shown", false, false, true},
      {"the view hidden", true, false, false},
      {"its parent hidden", false, true, false},
  };
  for (const auto& c : cases) {
    auto parent = make<UIView>(CGRectMake(50, 100, 200, 200));
    auto red = box(CGRectMake(20, 20, 100, 100), kRed);
    auto text = make<UILabel>(CGRectMake(0, 150, 200, 40));
    text->setText(ns("Hello"));
    parent->addSubview(red);
    parent->addSubview(text);
    red->setHidden(c.hideView);
    text->setHidden(c.hideView);
    parent->setHidden(c.hideParent);
    add(parent);
    auto picture = uikit::pictureOfScreen();
    // The parent's origin (50, 100) and the box's (20, 20) put the box at (70, 120) in the window,
    // and (120, 170) is its centre. The label, 150 down in the parent, fills the region from (50,
    // 250) that is searched for ink next.
    EXPECT_EQ(near(picture->pixelAt({120, 170}), kRed), c.drawn) << c.name;
    EXPECT_EQ(inkBox(*picture, CGRectMake(50, 250, 200, 40)).has_value(), c.drawn) << c.name;
    // Each round adds its own parent, so one left behind would still be drawn in the next round's
    // picture.
    parent->removeFromSuperview();
  }
}

TEST_F(PictureTest, APresentationThatCoversTheWindowHidesWhatIsUnderIt) {
  add(box(CGRectMake(0, 0, 390, 844), kRed));
  auto cover = make<UIViewController>();
  // The red box stays in the root view. If it were still drawn under the covering view, which has
  // no background, red would show through at the middle of the screen.
  root->presentViewController(cover, false, nullptr);
  // The covering controller's plain view has no background of its own.
  EXPECT_TRUE(near(uikit::pictureOfScreen()->pixelAt({195, 400}), kWhite));
}

// The label is 390 points wide and the ranges are its thirds, so text narrower than 130 points
// falls into just one of them when it is aligned as asked.
struct AlignCase {
  long alignment;
  double minX, maxX;  // where the text's ink must lie
};

TEST_F(PictureTest, LabelsKeepTheirAlignment) {
  const AlignCase cases[] = {
      {NSTextAlignmentLeft, 0, 130},
      {NSTextAlignmentCenter, 130, 260},
      {NSTextAlignmentRight, 260, 390},
  };
  for (const auto& c : cases) {
    auto label = make<UILabel>(CGRectMake(0, 100, 390, 40));
    label->setText(ns("Sample"));
    label->setTextAlignment(c.alignment);
    add(label);
    // The temporary picture lives to the end of this statement, and inkBox returns its rectangle
    // by value, so nothing refers to the picture afterwards.
    auto ink = inkBox(*uikit::pictureOfScreen(), CGRectMake(0, 100, 390, 40));
    // Text that is not drawn at all gives no box, and reading ink below would then be invalid.
    ASSERT_TRUE(ink) << c.alignment;
    EXPECT_GE(ink->origin.x, c.minX) << c.alignment;
    EXPECT_LE(ink->origin.x + ink->size.width, c.maxX) << c.alignment;
    label->removeFromSuperview();
  }
}

// "一" is one flat stroke and "丨" one upright stroke; a missing glyph would
// draw both as the same kind of box.
TEST_F(PictureTest, ChineseTextDrawsWithGlyphsNotBoxes) {
  // Both characters are drawn at 48 points, each in a region of its own, so that their ink can be
  // measured apart.
  auto flat = make<UILabel>(CGRectMake(20, 100, 100, 80));
  flat->setText(ns("一"));
  flat->setFont(UIFont::systemFontOfSize(48));
  auto upright = make<UILabel>(CGRectMake(20, 200, 100, 80));
  upright->setText(ns("丨"));
  upright->setFont(UIFont::systemFontOfSize(48));
  add(flat);
  add(upright);
  auto picture = uikit::pictureOfScreen();
  auto a = inkBox(*picture, CGRectMake(20, 100, 100, 80));
  auto b = inkBox(*picture, CGRectMake(20, 200, 100, 80));
  ASSERT_TRUE(a && b);
  // The ink must be over 30 points long and less than a quarter of that length thick, lying for
  // the first character and standing for the second. A box of 40 x 40 fails both shapes, since 40
  // is not under 10.
  EXPECT_GT(a->size.width, 30);
  EXPECT_LT(a->size.height, a->size.width / 4);
  EXPECT_GT(b->size.height, 30);
  EXPECT_LT(b->size.width, b->size.height / 4);
}

TEST_F(PictureTest, APhoneSheetRisesFromTheBottomWithTheCancelEntryApart) {
  // The sheet has neither title nor message, so its two entries are the only text it was given.
  auto sheet = UIAlertController::alertControllerWithTitle(nullptr, nullptr, UIAlertControllerStyleActionSheet);
  sheet->addAction(UIAlertAction::actionWithTitle(ns("Download video"), UIAlertActionStyleDefault, nullptr));
  sheet->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
  root->presentViewController(sheet, true, nullptr);
  auto picture = uikit::pictureOfScreen();
  const PictureTarget* entry = target(*picture, "Download video");
  const PictureTarget* cancel = target(*picture, "Cancel");
  ASSERT_TRUE(entry && cancel);
  EXPECT_EQ(entry->kind, PictureTarget::Kind::SheetEntry);
  // Strictly less, so there must be a gap between the entry and the cancel row.
  EXPECT_LT(entry->frame.origin.y + entry->frame.size.height, cancel->frame.origin.y);
  // The cancel row ends 34 points above the bottom edge of the 844-point screen, at 810; the entry
  // below is centred on 195, half the width of 390.
  EXPECT_NEAR(cancel->frame.origin.y + cancel->frame.size.height, 844 - 34, 1);
  EXPECT_NEAR(centreOf(entry->frame).x, 195, 1);
  // The entry's title is drawn in its row.
  EXPECT_TRUE(inkBox(*picture, entry->frame, 0.8));
}

// The long-press menu's anchoring on a large screen: a 400 x 300 view, the rect
// at (20, 15) of the view's size, no arrow: the popover is centred on the rect.
TEST_F(PictureTest, APopoverWithoutArrowIsCentredOnItsAnchor) {
  useScreenOf("pad");
  auto player = box(CGRectMake(100, 200, 400, 300), RGBA{0.3, 0.3, 0.3, 1});
  add(player);
  auto sheet = UIAlertController::alertControllerWithTitle(nullptr, nullptr, UIAlertControllerStyleActionSheet);
  sheet->addAction(UIAlertAction::actionWithTitle(ns("Download video"), UIAlertActionStyleDefault, nullptr));
  sheet->addAction(UIAlertAction::actionWithTitle(ns("Cancel"), UIAlertActionStyleCancel, nullptr));
  auto popover = sheet->popoverPresentationController();
  ASSERT_TRUE(popover);
  // An empty set of directions permits no arrow, which selects the centred placement.
  popover->setPermittedArrowDirections(0);
  popover->setSourceView(player);
  // The rect is in the source view's coordinates. Its centre there is (20 + 200, 15 + 150) = (220,
  // 165), and with the player's origin (100, 200) added it is (320, 365) in the window.
  popover->setSourceRect(CGRectMake(20, 15, 400, 300));
  root->presentViewController(sheet, true, nullptr);
  auto picture = uikit::pictureOfScreen();
  EXPECT_EQ(picture->size(), CGSizeMake(820, 1180));
  const PictureTarget* entry = target(*picture, "Download video");
  const PictureTarget* cancel = target(*picture, "Cancel");
  ASSERT_TRUE(entry && cancel);
  // The rows together, centred on the rect's centre in the window: (320, 365).
  const double top = entry->frame.origin.y, bottom = cancel->frame.origin.y + cancel->frame.size.height;
  // Top and bottom are taken over both rows because it is the whole popover that is centred, not
  // one entry.
  EXPECT_NEAR((top + bottom) / 2, 365, 1);
  EXPECT_NEAR(centreOf(entry->frame).x, 320, 1);
  EXPECT_LT(entry->frame.size.width, 400);
  // White popover over the grey player; the player shows beside it, undimmed.
  EXPECT_TRUE(near(picture->pixelAt({320, top + 4}), kWhite));
  // Ten points in from the player's corner, clear of the popover. The same grey as before means
  // that no dimming layer lies over it.
  EXPECT_TRUE(near(picture->pixelAt({110, 210}), RGBA{0.3, 0.3, 0.3, 1}));
}

// An anchor, the mask of arrow directions permitted, and the placement expected. An arrow of 0
// means none, and the tip is then the centre of the anchor.
struct PlacementCase {
  const char* name;
  CGRect anchor;
  unsigned long permitted;
  unsigned long arrow;
  CGPoint tip;
};

TEST_F(PictureTest, APopoverTakesThePermittedSideWhereItFits) {
  const CGRect area = CGRectMake(0, 0, 820, 1180);
  const CGSize content = CGSizeMake(304, 114);
  // The arrow names the side of the popover it sits on, so an up arrow means a popover below its
  // anchor. For the second case the anchor ends at 1140 and the limit is 1170: 30 points cannot
  // hold 114, so it goes above, with its tip at 1100. For the fourth the anchor ends at x 540, and
  // 540 + 304 is past 810; with only left arrows permitted there is no other side to try, so it is
  // centred without an arrow.
  const PlacementCase cases[] = {
      {"below", CGRectMake(300, 100, 40, 40), UIPopoverArrowDirectionAny, UIPopoverArrowDirectionUp, {320, 140}},
      {"no room below: above", CGRectMake(300, 1100, 40, 40), UIPopoverArrowDirectionAny,
       UIPopoverArrowDirectionDown, {320, 1100}},
      {"only left arrows: to the right", CGRectMake(100, 500, 40, 40), UIPopoverArrowDirectionLeft,
       UIPopoverArrowDirectionLeft, {140, 520}},
      {"left arrows but no room: centred", CGRectMake(500, 500, 40, 40), UIPopoverArrowDirectionLeft, 0,
       {520, 520}},
      {"no arrow", CGRectMake(300, 100, 40, 40), 0, 0, {320, 120}},
  };
  for (const auto& c : cases) {
    auto place = uikit::detail::placePopover(c.anchor, content, area, c.permitted);
    EXPECT_EQ(place.arrow, c.arrow) << c.name;
    EXPECT_NEAR(place.tip.x, c.tip.x, 0.01) << c.name;
    EXPECT_NEAR(place.tip.y, c.tip.y, 0.01) << c.name;
    const CGRect f = place.frame;
    // Whatever side is taken, the frame stays 10 points inside the area: x from 10 to 810, y from
    // 10 to 1170.
    EXPECT_GE(f.origin.x, 10) << c.name;
    EXPECT_LE(f.origin.x + f.size.width, 810) << c.name;
    EXPECT_GE(f.origin.y, 10) << c.name;
    EXPECT_LE(f.origin.y + f.size.height, 1170) << c.name;
    if (c.arrow == 0) {
      EXPECT_NEAR(centreOf(f).x, c.tip.x, 0.01) << c.name;
    } else {
      // The popover lies beside the anchor, off it.
      EXPECT_FALSE(CGRectContainsPoint(f, centreOf(c.anchor))) << c.name;
    }
  }
}

TEST_F(PictureTest, AnArrowPointsAtItsAnchor) {
  useScreenOf("pad");
  // The grey lets the white arrow and popover stand out; on a white background the two colour
  // probes below could not tell them from the window.
  root->view()->setBackgroundColor(UIColor::colorWithWhite(0.3, 1));
  auto sheet = UIAlertController::alertControllerWithTitle(nullptr, nullptr, UIAlertControllerStyleActionSheet);
  sheet->addAction(UIAlertAction::actionWithTitle(ns("720p"), UIAlertActionStyleDefault, nullptr));
  auto popover = sheet->popoverPresentationController();
  popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp);
  popover->setSourceView(root->view());
  // The source view is the root view, which fills the window, so the anchor ends at y 140 there
  // and its middle is at x 320.
  popover->setSourceRect(CGRectMake(300, 100, 40, 40));
  root->presentViewController(sheet, true, nullptr);
  auto picture = uikit::pictureOfScreen();
  const PictureTarget* entry = target(*picture, "720p");
  ASSERT_TRUE(entry);
  // The row starts 13 points below the anchor's lower edge at 140. The probe at (320, 150) lies in
  // that gap on the arrow; (300, 144) lies in it too, but 20 points to the side.
  EXPECT_NEAR(entry->frame.origin.y, 153, 1);
  // The arrow, white, between the anchor and the popover; beside it, the window.
  EXPECT_TRUE(near(picture->pixelAt({320, 150}), kWhite));
  EXPECT_FALSE(near(picture->pixelAt({300, 144}), kWhite));
}

TEST_F(PictureTest, AlertButtonsAreTargetsSideBySide) {
  auto alert = UIAlertView::initWithTitle(ns("Save failed"), ns("No room left"), nullptr, ns("Cancel"),
                                          make<NSArray>(std::vector<Ref<NSObject>>{ns("Retry")}));
  alert->show();
  auto picture = uikit::pictureOfScreen();
  const PictureTarget* cancel = target(*picture, "Cancel");
  const PictureTarget* retry = target(*picture, "Retry");
  ASSERT_TRUE(cancel && retry);
  EXPECT_EQ(cancel->kind, PictureTarget::Kind::AlertButton);
  EXPECT_NEAR(cancel->frame.origin.y, retry->frame.origin.y, 0.01);
  EXPECT_LT(cancel->frame.origin.x, retry->frame.origin.x);
  // The middle between the left edge of Cancel and the right edge of Retry: the pair as a whole is
  // centred on the 390-point screen.
  EXPECT_NEAR((cancel->frame.origin.x + retry->frame.origin.x + retry->frame.size.width) / 2, 195, 1);
  // The title is drawn above the buttons, in the box.
  auto title = inkBox(*picture, CGRectMake(60, cancel->frame.origin.y - 80, 270, 80));
  // Searched only in the 80 points directly above the buttons, from x 60 to 330.
  EXPECT_TRUE(title);
  // Takes the alert down again before the test ends; it was shown without a presenting controller
  // that could dismiss it.
  alert->dismissWithClickedButtonIndex(0, false);
}

}  // namespace
