// Progress and cancellation: progress only rises and reaches 1.0 exactly when the
// file is complete; a cancel, from the exporting thread or another, stops the export
// and leaves no file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "ExportChecks.h"
#include "ScratchDir.h"
#include "av/engine/Exporter.h"
#include "av/engine/MediaProbe.h"

namespace av_test {
namespace {

using test_media::AudioCodec;
using test_media::Container;
using test_media::VideoCodec;

class ExportProgress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { quietLibav(); }
  void SetUp() override {
    video = makeOrFail(dir, "v.mp4", videoRecipe(VideoCodec::H264, Container::MP4, 4.0));
    audio = makeOrFail(dir, "a.m4a", audioRecipe(AudioCodec::AAC, Container::M4A, 4.0));
    ASSERT_FALSE(video.empty() || audio.empty());
    out = dir.path("out.mp4");
  }
  av::ExportRequest request() const { return requestFor(out, {av::Segment{video, 0}, av::Segment{audio, 0}}); }

  ScratchDir dir;
  std::string video, audio, out;
};

TEST_F(ExportProgress, RisesAndReachesOneOnlyWhenDone) {
  std::vector<float> seen;
  av::ExportRequest r = request();
  r.onProgress = [&](float p) { seen.push_back(p); };
  av::Exporter exporter(std::move(r));
  EXPECT_EQ(exporter.progress(), 0.0f);
  ASSERT_TRUE(exporter.run());
  ASSERT_GE(seen.size(), 10u);
  for (size_t i = 1; i < seen.size(); ++i) ASSERT_GT(seen[i], seen[i - 1]) << "report " << i;
  EXPECT_GT(seen.front(), 0.0f);
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_LT(seen[seen.size() - 2], 1.0f);
  EXPECT_EQ(exporter.progress(), 1.0f);
}

TEST_F(ExportProgress, CancelBeforeRunWritesNothing) {
  av::Exporter exporter(request());
  exporter.cancel();
  const av::Status done = exporter.run();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, av::ErrorCode::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(exporter.progress(), 0.0f);
}

TEST_F(ExportProgress, CancelMidwayRemovesThePartialFile) {
  av::Exporter* self = nullptr;
  float last = 0;
  bool sawPartialFile = false;
  av::ExportRequest r = request();
  r.onProgress = [&](float p) {
    last = p;
    if (p >= 0.3f) {
      sawPartialFile = std::filesystem::exists(out);
      self->cancel();
    }
  };
  av::Exporter exporter(std::move(r));
  self = &exporter;
  const av::Status done = exporter.run();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().code, av::ErrorCode::Cancelled) << done.error().message;
  EXPECT_TRUE(sawPartialFile);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_LT(last, 1.0f);
  EXPECT_LT(exporter.progress(), 1.0f);
}

// Another thread watches progress while the export runs and cancels once it has
// seen some. Either the cancel lands (no file) or the export had already finished
// (a complete file); a broken or half-kept file is the fault this catches.
TEST_F(ExportProgress, ACancelFromAnotherThreadNeverLeavesAPartialFile) {
  av::Exporter exporter(request());
  std::atomic<bool> finished{false};
  std::vector<float> watched;
  std::thread watcher([&] {
    while (!finished.load()) {
      const float p = exporter.progress();
      watched.push_back(p);
      if (p > 0.0f) {
        exporter.cancel();
        return;
      }
      std::this_thread::yield();
    }
  });
  const av::Status done = exporter.run();
  finished = true;
  watcher.join();
  for (size_t i = 1; i < watched.size(); ++i) EXPECT_GE(watched[i], watched[i - 1]);
  if (done) {
    EXPECT_EQ(exporter.progress(), 1.0f);
    auto info = av::MediaProbe::open(out);
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->tracks.size(), 2u);
  } else {
    EXPECT_EQ(done.error().code, av::ErrorCode::Cancelled) << done.error().message;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace av_test
