// Button titles per control state, system images, haptic taps.
#include <gtest/gtest.h>

#include "uikit/UIButton.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"
#include "uikit/UIImpactFeedbackGenerator.h"

namespace {

// One story per row: the titles are set in the order listed, then the title for one state is asked
// for.
struct TitleCase {
  const char* name;
  std::vector<std::pair<unsigned long, const char*>> set;  // nullptr clears
  unsigned long asked;
  const char* expected;  // nullptr: no title
};

// An empty title and a cleared one differ. Setting "" for the selected state gives "", while
// setting "Hi" and then null for the highlighted state removes the entry, so the question falls
// back to the normal title, "Home". With no normal title either, the answer is null.
const TitleCase kTitles[] = {
    {"OwnTitle", {{UIControlStateNormal, "Home"}, {UIControlStateSelected, "Sel"}}, UIControlStateSelected, "Sel"},
    {"FallsBackToNormal", {{UIControlStateNormal, "Home"}}, UIControlStateHighlighted, "Home"},
    {"EmptyTitleIsATitle", {{UIControlStateNormal, "Home"}, {UIControlStateSelected, ""}}, UIControlStateSelected, ""},
    {"NoneAtAll", {}, UIControlStateDisabled, nullptr},
    {"ClearedTitleFallsBack",
     {{UIControlStateNormal, "Home"}, {UIControlStateHighlighted, "Hi"}, {UIControlStateHighlighted, nullptr}},
     UIControlStateHighlighted, "Home"},
    {"LaterSetWins", {{UIControlStateNormal, "A"}, {UIControlStateNormal, "B"}}, UIControlStateNormal, "B"},
};

class ButtonTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ButtonTitles, FollowThePlatformsFallback) {
  auto button = make<UIButton>();
  // A null title is passed on as null instead of being made into an empty string, which would
  // count as a title.
  for (auto [state, title] : GetParam().set) button->setTitle(title ? ns(title).get() : nullptr, state);
  Ref<NSString> got = button->titleForState(GetParam().asked);
  if (!GetParam().expected) {
    EXPECT_FALSE(got);
  } else {
    ASSERT_TRUE(got);
    EXPECT_EQ(got->str(), GetParam().expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ButtonTitles, ::testing::ValuesIn(kTitles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Button, CurrentTitleFollowsTheState) {
  auto button = make<UIButton>();
  button->setTitle(ns("Home").get(), UIControlStateNormal);
  // Sent as a tweak sends it: the platform's constants travel with their own types.
  msg<void>(button, "setTitle:forState:", ns("Home!").get(), UIControlStateSelected);
  button->setTitle(ns("Off").get(), UIControlStateDisabled);
  // The titles set for other states do not show while the button is in its normal state.
  EXPECT_EQ(textOf(button->currentTitle()), "Home");
  button->setSelected(true);
  EXPECT_EQ(button->state(), UIControlStateSelected);
  EXPECT_EQ(textOf(button->currentTitle()), "Home!");
  // Cleared before disabling, so that the button is in the disabled state alone and not in a mix
  // of both.
  button->setSelected(false);
  button->setEnabled(false);
  EXPECT_EQ(textOf(button->currentTitle()), "Off");
}

TEST(Button, KeepsACopyOfItsTitle) {
  auto button = make<UIButton>();
  Ref<NSString> title = ns("Home");
  button->setTitle(title, UIControlStateNormal);
  // The pointers must differ: the button holds a string of its own, so the caller's object is not
  // shared with it.
  EXPECT_NE(button->titleForState(UIControlStateNormal).get(), title.get());
}

TEST(SystemImage, KnownSymbolsOnly) {
  Ref<UIImage> seal = UIImage::systemImageNamed(ns("checkmark.seal.fill").get());
  ASSERT_TRUE(seal);
  EXPECT_EQ(seal->symbolName(), "checkmark.seal.fill");
  // One letter away from a known name, which shows that names are matched exactly.
  EXPECT_FALSE(UIImage::systemImageNamed(ns("checkmark.seal.filled").get()));
  EXPECT_FALSE(UIImage::systemImageNamed(static_cast<NSString*>(nullptr)));

  auto view = UIImageView::initWithImage(seal);
  EXPECT_EQ(view->image(), seal);
  // No frame was set, so the width must come from the image the view was made with.
  EXPECT_GT(view->frame().size.width, 0);
}

TEST(Haptics, EveryTapIsRecorded) {
  // The record is shared by the whole process, so taps from earlier tests have to go first or the
  // count below would be wrong.
  uikit::clearHapticTaps();
  UIImpactFeedbackGenerator::initWithStyle(UIImpactFeedbackStyleMedium)->impactOccurred();
  auto heavy = UIImpactFeedbackGenerator::initWithStyle(UIImpactFeedbackStyleHeavy);
  // Preparing is not a tap: three calls are made on the generators, but two taps are expected.
  heavy->prepare();
  heavy->impactOccurredWithIntensity(0.25);
  std::vector<uikit::HapticTap> taps = uikit::hapticTaps();
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_EQ(taps[0].style, UIImpactFeedbackStyleMedium);
  // A tap without a given intensity is recorded at full strength.
  EXPECT_EQ(taps[0].intensity, 1.0);
  EXPECT_EQ(taps[1].style, UIImpactFeedbackStyleHeavy);
  EXPECT_EQ(taps[1].intensity, 0.25);
  uikit::clearHapticTaps();
  EXPECT_TRUE(uikit::hapticTaps().empty());
}

}  // namespace
