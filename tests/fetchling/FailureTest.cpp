// Runs that cannot reach the album end with the right alert, no files, and a
// clean next run.
#include <gtest/gtest.h>

#include "FetchlingHost.h"
#include "foundation/DeviceSettings.h"
#include "uikit/UIKit.h"

namespace fetchling_test {
namespace {

struct FailureCase {
  const char* what;
  const char* video;
  long photoStatus;
  const char* alert;
};

bool overlayShown() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto subviews = msg<NSArray*>(window, "subviews");
  for (const auto& v : *subviews)
    if (std::string(object_getClassName(v)) == "HUDView") return true;
  return false;
}

TEST(Failures, EndTheRunWithTheirAlertAndNoFiles) {
  const FailureCase cases[] = {
      {"the video stream is missing", "missingvideo", 3, "The download failed."},
      {"the audio is no media", "junkaudio", 3, "The video could not be put together."},
      {"photo access denied", "clip", 2, "Allow full access to Photos to save videos."},
      {"photo access limited", "clip", 4, "Allow full access to Photos to save videos."},
      {"the album cannot play the file", "vp9", 3, "Could not save the video"},
  };
  for (const auto& c : cases) {
    // The confirmation of the run before goes after a second.
    ASSERT_TRUE(runUntil([] { return !overlayShown(); }, 3));
    clearAlbum();
    fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationStatus, fdn::Value(int64_t{c.photoStatus}));
    openVideo(c.video);
    ASSERT_TRUE(longPressPlayer()) << c.what;
    ASSERT_TRUE(pick("Download video")) << c.what;
    ASSERT_TRUE(pick("240p")) << c.what;
    ASSERT_TRUE(runUntil(runEnded, 60))
        << c.what << ": the run never ended";
    EXPECT_FALSE(overlayShown()) << c.what << ": the overlay is down";
    EXPECT_EQ(takeAlert(), c.alert) << c.what;
    EXPECT_TRUE(albumFiles().empty()) << c.what;
    for (const char* file : {"Ostrelle.m4a", "Ostrelle.mp4", "youtubeVideo.mp4"})
      EXPECT_FALSE(documentsHold(file)) << c.what << ": " << file;

    // The next run starts clean and reaches the album.
    fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationStatus, fdn::Value(int64_t{3}));
    openVideo("clip");
    ASSERT_TRUE(longPressPlayer()) << c.what;
    ASSERT_TRUE(pick("Download video"));
    ASSERT_TRUE(pick("240p"));
    ASSERT_TRUE(runUntil(runEnded, 60));
    EXPECT_EQ(takeAlert(), "") << c.what << ": the next run fails too";
    EXPECT_EQ(albumFiles().size(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace fetchling_test
