// A run whose video download fails part-way: picking the same quality of the
// same video again continues it from what was written; picking anything else
// drops the pieces. Documents holds nothing else of the failed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "FetchlingHost.h"
#include "TestFiles.h"
#include "foundation/core/DevicePath.h"
#include "uikit/UIKit.h"

namespace fetchling_test {
namespace {

namespace fs = std::filesystem;

constexpr long long kRange = 10'485'760;  // the downloader's range size
const std::string kBigVideo = "/clip-big.mp4";

// The 240p clip followed by a "free" box, which players skip: two whole
// ranges and a short last one of real media.
void makeBigVideo() {
  fs::path big = fs::path(world().mediaDir) / "clip-big.mp4";
  if (fs::exists(big)) return;
  std::string clip = test_files::readFile(fs::path(world().mediaDir) / "clip-240p.mp4");
  ASSERT_FALSE(clip.empty());
  const std::size_t total = static_cast<std::size_t>(2 * kRange + 400'000);
  const std::size_t box = total - clip.size();
  std::string header = {static_cast<char>(box >> 24), static_cast<char>(box >> 16), static_cast<char>(box >> 8),
                        static_cast<char>(box), 'f', 'r', 'e', 'e'};
  test_files::writeFile(big, clip + header + std::string(box - header.size(), '\0'));
}

std::vector<std::string> documents() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fdn::toHost(fdn::device::documentsDir())))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::set<long long> rangesAskedOf(const std::string& path) {
  std::set<long long> firsts;
  for (const auto& r : world().server->requests()) {
    long long first = 0;
    if (r.method == "GET" && r.path == path && std::sscanf(r.range.c_str(), "bytes=%lld-", &first) == 1)
      firsts.insert(first);
  }
  return firsts;
}

bool overlayUp() {
  auto subviews = msg<NSArray*>(UIApplication::sharedApplication()->keyWindow(), "subviews");
  for (const auto& v : *subviews)
    if (std::string(object_getClassName(v)) == "HUDView") return true;
  return false;
}

bool startRun(const char* video, const char* quality) {
  // The confirmation of a run before goes after a second.
  if (!runUntil([] { return !overlayUp(); }, 5)) return false;
  openVideo(video);
  return longPressPlayer() && pick("Download video") && pick(quality);
}

// The big video's run, with every range after the first refused by the
// server: it fails with that range written.
void failTheBigVideo() {
  makeBigVideo();
  world().server->clear_faults();
  media_server::Fault refused = media_server::after_first(media_server::server_error(500, -1), 1);
  refused.scope = media_server::FaultScope::Get;
  world().server->set_fault(kBigVideo, refused);
  ASSERT_TRUE(startRun("big", "360p"));
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "The download failed.");
  world().server->clear_faults();
  world().server->reset_counters();
}

TEST(Resume, TheSameQualityPickedAgainContinuesTheVideo) {
  clearAlbum();
  failTheBigVideo();
  EXPECT_EQ(documents(), (std::vector<std::string>{"Ostrelle.mp4", "Ostrelle.mp4.resume"}))
      << "the failed run left more, or less, than its resumable video";

  ASSERT_TRUE(startRun("big", "360p"));
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  EXPECT_EQ(albumFiles().size(), 1u);
  EXPECT_EQ(rangesAskedOf(kBigVideo), (std::set<long long>{kRange, 2 * kRange})) << "the written range was asked again";
  EXPECT_TRUE(documents().empty());
}

TEST(Resume, AnotherVideoPickedAfterAFailureDropsThePieces) {
  clearAlbum();
  failTheBigVideo();
  ASSERT_TRUE(startRun("clip", "240p"));
  EXPECT_FALSE(documentsHold("Ostrelle.mp4")) << "the pieces of another video stayed";
  EXPECT_FALSE(documentsHold("Ostrelle.mp4.resume"));
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  EXPECT_EQ(albumFiles().size(), 1u);
  EXPECT_TRUE(documents().empty());
}

}  // namespace
}  // namespace fetchling_test
