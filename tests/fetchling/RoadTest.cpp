// The whole road, from the long press to the album, in the simulated host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FetchlingHost.h"
#include "av/engine/MediaProbe.h"
#include "foundation/NSLog.h"
#include "substrate/Substrate.h"
#include "uikit/UIKit.h"

namespace fetchling_test {
namespace {

// Every text a label is given, so the overlay's percentages can be followed.
std::vector<std::string> gLabelTexts;
void (*orig_setText)(id, SEL, id);
void record_setText(id self, SEL cmd, id text) {
  gLabelTexts.push_back(textOf(text));
  orig_setText(self, cmd, text);
}

std::vector<std::string> percentages() {
  std::vector<std::string> out;
  for (const auto& t : gLabelTexts)
    if (!t.empty() && t.back() == '%') out.push_back(t);
  return out;
}

class Road : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MSHookMessageEx(objc_getClass("UILabel"), sel("setText:"), &record_setText, &orig_setText);
  }
  void SetUp() override {
    gLabelTexts.clear();
    clearAlbum();
  }
};

TEST_F(Road, FromTheLongPressToTheAlbum) {
  fdn::LogCapture log(false);
  openVideo("clip");
  ASSERT_TRUE(longPressPlayer());
  EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"Download video", "Cancel"}));
  ASSERT_TRUE(pick("Download video"));
  EXPECT_EQ(sheetMessage(), "Select video quality");
  EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"240p", "Cancel"}));
  ASSERT_TRUE(pick("240p"));

  ASSERT_TRUE(runUntil(runEnded, 60)) << "the run never ended";
  EXPECT_EQ(takeAlert(), "") << "no failure alert";
  auto album = albumFiles();
  ASSERT_EQ(album.size(), 1u);
  EXPECT_NE(album[0].find("IMG_"), std::string::npos);

  auto info = av::MediaProbe::open(album[0]);
  ASSERT_TRUE(info.ok()) << info.error().message;
  ASSERT_EQ(info->tracks.size(), 2u);
  EXPECT_EQ(info->tracks[0].kind, av::TrackKind::Audio) << "audio first";
  EXPECT_EQ(info->tracks[1].kind, av::TrackKind::Video);
  EXPECT_NEAR(info->duration.seconds(), 3.0, 0.2);

  auto seen = percentages();
  for (const char* mark : {"33%", "66%", "100%"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), mark), seen.end()) << mark;
  EXPECT_EQ(seen.back(), "100%");
  for (const char* file : {"Ostrelle.m4a", "Ostrelle.mp4", "youtubeVideo.mp4"})
    EXPECT_FALSE(documentsHold(file)) << file << " is removed afterwards";

  EXPECT_TRUE(log.contains("qd | 视频总长度 : 3.000000"));
  EXPECT_TRUE(log.contains("qd | 开始下载视频"));
  EXPECT_TRUE(log.contains("qd | path:"));
  EXPECT_TRUE(log.contains("qd | 音频URL : " + world().server->url("/clip-audio.m4a")));
  EXPECT_FALSE(log.contains("SECRET-SIG")) << "stream addresses are logged without their query";
}

TEST_F(Road, ASecondQualityCancelsTheRunUnderWay) {
  world().server->set_fault("/clip-240p.mp4", media_server::delay_by(std::chrono::milliseconds(600)));
  openVideo("clip");
  ASSERT_TRUE(longPressPlayer());
  ASSERT_TRUE(pick("Download video"));
  ASSERT_TRUE(pick("240p"));
  ASSERT_TRUE(runUntil([] { return documentsHold("Ostrelle.mp4"); }, 20)) << "the video download started";
  ASSERT_TRUE(longPressPlayer());
  ASSERT_TRUE(pick("Download video"));
  ASSERT_TRUE(pick("240p"));
  world().server->clear_faults();
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  auto album = albumFiles();
  ASSERT_EQ(album.size(), 1u) << "one run reached the album";
  auto info = av::MediaProbe::open(album[0]);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->tracks.size(), 2u);
}

}  // namespace
}  // namespace fetchling_test
