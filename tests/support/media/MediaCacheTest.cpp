// The shared folder of made media: a recipe is encoded once and then served
// whole, a file is served only for its own recipe, and a folder that fails
// costs an encode, never a file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MediaCache.h"
#include "MediaMaker.h"
#include "ScratchDir.h"

namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::MediaRecipe;
using test_media::VideoCodec;
namespace fs = std::filesystem;

// Small enough to encode in every test: 0.2 s at 10 fps is two pictures, at 0 and 0.1 s.
MediaRecipe clip() {
  MediaRecipe r;
  r.container = Container::MP4;
  r.seconds = 0.2;
  r.video = test_media::VideoRecipe{VideoCodec::H264, 64, 48, 10, 0};
  r.audio = test_media::AudioRecipe{AudioCodec::AAC, 44100, 2};
  return r;
}

// Collects the base recipe and its variations, then inserts each key into a set, so that any two
// recipes with the same key fail, not just one against the base.
TEST(RecipeKey, EveryFieldThatDecidesTheBytesTellsRecipesApart) {
  std::vector<MediaRecipe> recipes(1, clip());
  auto vary = [&](auto change) {
    MediaRecipe r = clip();
    change(r);
    recipes.push_back(r);
  };
  vary([](MediaRecipe& r) { r.container = Container::MOV; });
  vary([](MediaRecipe& r) { r.seconds = 0.25; });
  // At a stream's default six digits this length would print as 0.2 and share the base recipe's
  // key.
  vary([](MediaRecipe& r) { r.seconds = 0.2000001; });
  vary([](MediaRecipe& r) { r.video->codec = VideoCodec::HEVC; });
  // Swapping the sides keeps the pixel count, so the key has to hold both sides in order.
  vary([](MediaRecipe& r) { r.video->width = 48; r.video->height = 64; });
  vary([](MediaRecipe& r) { r.video->fps = 25; });
  vary([](MediaRecipe& r) { r.video->bFrames = 2; });
  vary([](MediaRecipe& r) { r.video.reset(); });
  vary([](MediaRecipe& r) { r.audio->codec = AudioCodec::Opus; });
  vary([](MediaRecipe& r) { r.audio->sampleRate = 48000; });
  vary([](MediaRecipe& r) { r.audio->channels = 1; });
  vary([](MediaRecipe& r) { r.audio.reset(); });
  std::set<std::string> keys;
  for (const MediaRecipe& r : recipes) {
    std::string key = test_media::recipeKey(r);
    // The key serves as a single file name, and a slash would turn it into a path through
    // subfolders.
    EXPECT_EQ(key.find('/'), std::string::npos) << key;
    EXPECT_TRUE(keys.insert(key).second) << "two recipes share " << key;
  }
}

// Points TEST_MEDIA_CACHE at a folder of the test's own for its lifetime.
class MediaCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, since the setenv that follows may invalidate the pointer from
    // getenv.
    if (const char* was = std::getenv("TEST_MEDIA_CACHE")) before_ = was;
    ASSERT_EQ(::setenv("TEST_MEDIA_CACHE", cache_.c_str(), 1), 0);
  }
  void TearDown() override {
    // A variable that was set, even to nothing, gets its old value back; one that was not set is
    // removed again.
    if (before_) ::setenv("TEST_MEDIA_CACHE", before_->c_str(), 1);
    else ::unsetenv("TEST_MEDIA_CACHE");
  }

  std::vector<std::string> kept() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code, a folder that does not exist yet gives an empty list instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(cache_, ec)) names.push_back(e.path().filename().string());
    return names;
  }

  av_test::ScratchDir dir_;
  // Built from dir_, which must therefore be declared first. The folder itself is not created
  // here; keepMedia does that on the first store.
  std::string cache_ = dir_.path("kept");

 private:
  std::optional<std::string> before_;
};

TEST_F(MediaCache, ARecipeIsEncodedOnceAndThenServedWhole) {
  ASSERT_TRUE(test_media::makeMedia(dir_.path("first.mp4"), clip()));
  ASSERT_EQ(kept(), std::vector<std::string>{test_media::recipeKey(clip())}) << "one whole file, nothing staged";

  // What is kept is what the next make delivers, to the byte.
  const std::string marked = "kept bytes " + av_test::readAll(dir_.path("first.mp4"));
  // Altered bytes under the same key tell a copy from a new encode, which could otherwise look the
  // same.
  std::ofstream(cache_ + "/" + test_media::recipeKey(clip()), std::ios::binary) << marked;
  dir_.write("second.mp4", "an older file in the way");
  ASSERT_TRUE(test_media::makeMedia(dir_.path("second.mp4"), clip()));
  EXPECT_EQ(av_test::readAll(dir_.path("second.mp4")), marked);
  EXPECT_EQ(kept().size(), 1u);
}

// The first recipe has no track and the second has no folder to write to. Both fail before
// keepMedia is reached.
TEST_F(MediaCache, AFailedMakeKeepsNothing) {
  MediaRecipe none = clip();
  none.video.reset();
  none.audio.reset();
  EXPECT_FALSE(test_media::makeMedia(dir_.path("none.mp4"), none));
  EXPECT_FALSE(test_media::makeMedia(dir_.path("missing-folder/clip.mp4"), clip()));
  EXPECT_TRUE(kept().empty());
}

// The copy into a folder that does not exist fails, so makeMedia goes on to encode, and the error
// comes from opening the output, with its path in the message.
TEST_F(MediaCache, AKeptFileThatCannotBeDeliveredLeavesTheEncoderToFail) {
  ASSERT_TRUE(test_media::makeMedia(dir_.path("first.mp4"), clip()));
  const av::Status made = test_media::makeMedia(dir_.path("missing-folder/clip.mp4"), clip());
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message.find("missing-folder/clip.mp4"), std::string::npos) << made.error().message;
  EXPECT_FALSE(fs::exists(dir_.path("missing-folder")));
}

TEST_F(MediaCache, AFolderThatCannotBeWrittenCostsAnEncodeNotAFile) {
  // With a plain file in the folder's place, the lookup misses and the store fails, while the
  // encoded clip stays where it was made.
  dir_.write("kept", "a file where the folder should be");
  ASSERT_TRUE(test_media::makeMedia(dir_.path("clip.mp4"), clip()));
  EXPECT_GT(fs::file_size(dir_.path("clip.mp4")), 0u);
  EXPECT_EQ(av_test::readAll(cache_), "a file where the folder should be");
}

}  // namespace
