// Pictures of a file asset's video: the frame on show at a time, fitted within
// the largest size asked for, in straight RGBA; files without a picture to
// give say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "ScratchDir.h"
#include "TempDevice.h"
#include "av/AVAssetImageGenerator.h"
#include "av/AVError.h"

namespace av_test {
namespace {

using test_media::Container;
using test_media::VideoCodec;

// Asks the image generator for pictures of small generated files and checks their size, time and
// pixels, or the error given in their place. Every request goes through pictureOf, which makes a
// new asset and generator, sets the size limit and returns picture, error and actual time
// together. The tests then cover scaling, choice of frame and files that have no picture to give.
struct PictureOf {
  std::optional<av::VideoPicture> picture;
  Ref<NSError> error;
  CMTime actual = kCMTimeInvalid;
};

PictureOf pictureOf(const std::string& devicePath, double seconds, int maxWidth, int maxHeight) {
  auto asset = make<AVURLAsset>(NSURL::fileURLWithPath(devicePath).get(), nullptr);
  auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(asset);
  generator->setMaximumSize(maxWidth, maxHeight);
  PictureOf out;
  // The call fills actual and error in the same result object. actual begins as invalid, so a time
  // the generator did not set cannot pass for a real one.
  out.picture = generator->copyPictureAtTime(CMTimeMakeWithSeconds(seconds, 600), &out.actual, &out.error);
  return out;
}

// Describes a file with video and no audio track, two seconds long unless told otherwise.
test_media::MediaRecipe video(VideoCodec codec, int width, int height, double seconds = 2.0) {
  return test_media::MediaRecipe{Container::MP4, seconds, test_media::VideoRecipe{codec, width, height, 25, 0},
                                 std::nullopt};
}

class ImageGenerator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  TempDevice device;
};

struct FitCase {
  const char* what;
  int width, height;        // the video's
  int maxWidth, maxHeight;  // asked for
  int wantWidth, wantHeight;
};

TEST_F(ImageGenerator, ThePictureFitsTheLargestSizeKeepingItsProportions) {
  // The scale is the smaller of the two ratios, capped at 1. For 640x360 within 320x320 they are
  // 0.5 and 0.89, giving 320x180; for 320x240 within 400x120 they are 1.25 and 0.5, giving
  // 160x120. Zero for both limits means no limit.
  const FitCase cases[] = {
      {"wide, bounded by its width", 640, 360, 320, 320, 320, 180},
      {"four by three, bounded by its height", 320, 240, 400, 120, 160, 120},
      {"smaller than asked: never scaled up", 160, 120, 780, 440, 160, 120},
      {"no bound", 320, 240, 0, 0, 320, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = device.make("fit.mp4", video(VideoCodec::H264, c.width, c.height));
    auto got = pictureOf(path, 0, c.maxWidth, c.maxHeight);
    ASSERT_TRUE(got.picture) << (got.error ? textOf(got.error->localizedDescription()) : "");
    EXPECT_EQ(got.picture->width, c.wantWidth);
    EXPECT_EQ(got.picture->height, c.wantHeight);
    // Four bytes a pixel with no padding between rows: 320x180 needs 230400 bytes.
    ASSERT_EQ(got.picture->rgba.size(), static_cast<size_t>(c.wantWidth) * c.wantHeight * 4);
    // Every fourth byte, from offset 3, is alpha, and a video frame must be fully opaque.
    for (size_t i = 3; i < got.picture->rgba.size(); i += 4) ASSERT_EQ(got.picture->rgba[i], 255);
  }
}

TEST_F(ImageGenerator, EachTimeGivesTheFrameOnShowThen) {
  // The test media's picture slides with each frame: two times, two pictures.
  for (VideoCodec codec : {VideoCodec::H264, VideoCodec::VP9}) {
    SCOPED_TRACE(test_media::videoCodecName(codec));
    const std::string path = device.make("slide.mp4", video(codec, 160, 120));
    // The clip lasts two seconds, so 60 lies far past its end. Limits of 0 keep the pictures at
    // full size.
    auto start = pictureOf(path, 0, 0, 0), later = pictureOf(path, 1.0, 0, 0), past = pictureOf(path, 60, 0, 0);
    ASSERT_TRUE(start.picture && later.picture && past.picture);
    EXPECT_NE(start.picture->rgba, later.picture->rgba);
    EXPECT_NEAR(CMTimeGetSeconds(start.actual), 0, 0.05);
    EXPECT_NEAR(CMTimeGetSeconds(later.actual), 1.0, 0.05);
    EXPECT_GT(CMTimeGetSeconds(past.actual), 1.8) << "a time past the end gives the last frame";
    // Not a blank picture: the gradient spans dark and light.
    int lo = 255 * 3, hi = 0;
    // Sums red, green and blue and skips alpha, so a pixel ranges from 0 to 765. The starting
    // values are the opposite extremes, so the first pixel replaces both.
    for (size_t i = 0; i < start.picture->rgba.size(); i += 4) {
      const int v = start.picture->rgba[i] + start.picture->rgba[i + 1] + start.picture->rgba[i + 2];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // A picture of one flat colour would give a difference of 0.
    EXPECT_GT(hi - lo, 200);
  }
}

TEST_F(ImageGenerator, AFileWithoutAPictureToGiveSaysWhy) {
  struct NoPicture {
    const char* what;
    std::string path;
    const char* says;
  };
  const std::string sound = device.make(
      "sound.m4a", test_media::MediaRecipe{Container::M4A, 1.0, std::nullopt, test_media::AudioRecipe{}});
  // Has a video's file name but plain text inside, so the refusal has to come from the content.
  const std::string notMedia = device.write(device.path("notes.mp4"), "not a video at all");
  const NoPicture cases[] = {
      {"sound alone", sound, "no video track"},
      {"no media", notMedia, "notes.mp4"},
      {"no file", device.path("missing.mp4"), "missing.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = pictureOf(c.path, 0, 100, 100);
    EXPECT_FALSE(got.picture);
    // The error must be there before the lines below read its domain and message.
    ASSERT_TRUE(got.error);
    EXPECT_EQ(textOf(got.error->domain()), AVFoundationErrorDomain);
    const std::string message = textOf(got.error->localizedDescription());
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    // device.host("/") is the device's root on the host, which must not show in a message meant
    // for the app.
    EXPECT_EQ(message.find(device.host("/")), std::string::npos) << "names a host path: " << message;
  }
}

}  // namespace
}  // namespace av_test
