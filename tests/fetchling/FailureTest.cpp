// Faults on the whole road: every run ends either with the video in the album or
// with the alert that says what went wrong, no file left behind, and a clean next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "FetchlingHost.h"
#include "TestFiles.h"
#include "foundation/DeviceSettings.h"
#include "foundation/core/DevicePath.h"
#include "uikit/UIKit.h"

namespace fetchling_test {
namespace {

using media_server::Fault;
using media_server::FaultKind;

// Looks only at the direct subviews of the key window and matches the exact class name, so a
// subclass or a nested view would not count.
bool overlayShown() {
  auto window = UIApplication::sharedApplication()->keyWindow();
  auto subviews = msg<NSArray*>(window, "subviews");
  for (const auto& v : *subviews)
    if (std::string(object_getClassName(v)) == "HUDView") return true;
  return false;
}

using media_server::first_times;

constexpr const char* kAlbum = "";  // the run reaches the album: no alert
const std::string kVideo = "/clip-240p.mp4";
const std::string kAudio = "/clip-audio.m4a";

// One way a run can go: the page to open, what is broken beforehand, the photo permission, and the
// alert expected at the end.
struct RoadCase {
  const char* what;
  const char* video;
  std::function<void()> fault;  // set up before the quality is picked
  long photoStatus;
  const char* alert;
};

void serverFault(const std::string& path, Fault f) { world().server->set_fault(path, std::move(f)); }

// The album refuses every save after the merge: its folder is a file.
void blockAlbumFolder() {
  // With a plain file at the folder's path, creating the album directory fails, which happens only
  // once the save begins.
  const std::string dir = fdn::toHost(fdn::device::photoAlbumDir());
  std::filesystem::remove_all(dir);
  std::ofstream(dir) << "not a folder";
}
void restoreAlbumFolder() {
  const std::string dir = fdn::toHost(fdn::device::photoAlbumDir());
  // Removes only a file standing in the folder's place. A real folder is left with its contents,
  // because the test counts the saved files after calling this.
  if (!std::filesystem::is_directory(dir)) std::filesystem::remove(dir);
  std::filesystem::create_directories(dir);
}

// Stops at the first step that fails and returns false. A true result means only that the run has
// been started; callers wait for runEnded.
bool runRoad(const char* video) {
  openVideo(video);
  return longPressPlayer() && pick("Download video") && pick("240p");
}

// Runs every case twice over: once with its fault, checking the outcome and the leftovers, and
// once without, to show that the failure left no state that spoils a later run.
TEST(Faults, EveryRoadEndsInTheAlbumOrWithItsAlert) {
  const RoadCase cases[] = {
      {"a connection dropped once mid-body is retried", "clip",
       [] { serverFault(kVideo, first_times(media_server::drop_after(1000), 1)); }, 3, kAlbum},
      {"a stall past the time-out is retried", "clip",
       [] { serverFault(kAudio, first_times(media_server::stall_after(100, std::chrono::milliseconds(4000)), 1)); }, 3,
       kAlbum},
      {"two server errors on ranges are retried", "clip",
       [] {
         Fault f = media_server::server_error(503, 2);
         // Limited to GET so that the length probe, a HEAD request, gets through and the errors
         // fall on the ranges.
         f.scope = media_server::FaultScope::Get;
         serverFault(kAudio, f);
       },
       3, kAlbum},
      {"a server error once on the length probe is asked again", "clip",
       [] {
         Fault f = media_server::server_error(503, 1);
         // The reverse of the case above: only the probe meets the error, and the ranges are
         // served normally.
         f.scope = media_server::FaultScope::Head;
         serverFault(kVideo, f);
       },
       3, kAlbum},
      {"a refusal that retrying cannot fix ends the run at the length probe", "clip",
       [] {
         Fault f = media_server::server_error(410, -1);
         serverFault(kVideo, f);
       },
       3, "The download failed."},
      {"a server that ignores ranges is taken when it sends the whole file", "clip",
       [] { serverFault(kVideo, first_times(media_server::fault_of(FaultKind::IgnoreRange), 1)); }, 3, kAlbum},
      {"wrong ranges every time", "clip", [] { serverFault(kVideo, media_server::fault_of(FaultKind::ShiftedContentRange)); },
       3, "The download failed."},
      {"short bodies every time", "clip", [] { serverFault(kAudio, media_server::fault_of(FaultKind::ShortBody)); }, 3,
       "The download failed."},
      {"server errors every time", "clip", [] { serverFault(kVideo, media_server::server_error(500, -1)); }, 3,
       "The download failed."},
      {"the video stream is missing", "missingvideo", [] {}, 3, "The download failed."},
      {"the audio is no media", "junkaudio", [] {}, 3, "The video could not be put together."},
      {"photo access denied", "clip", [] {}, 2, "Allow full access to Photos to save videos."},
      {"photo access limited", "clip", [] {}, 4, "Allow full access to Photos to save videos."},
      {"the album cannot play the file", "vp9", [] {}, 3, "Could not save the video"},
      {"the album refuses the save of a good merge", "clip", blockAlbumFolder, 3, "Could not save the video"},
  };
  for (const auto& c : cases) {
    // The confirmation of the run before goes after a second.
    ASSERT_TRUE(runUntil([] { return !overlayShown(); }, 3));
    // Emptied before every run, so that the count of album files below speaks for this run alone.
    clearAlbum();
    world().server->clear_faults();
    fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationStatus, fdn::Value(int64_t{c.photoStatus}));
    // Has to follow clear_faults, which would otherwise wipe the fault just set, and precede
    // runRoad, which starts the download.
    c.fault();
    ASSERT_TRUE(runRoad(c.video)) << c.what;
    ASSERT_TRUE(runUntil(runEnded, 60)) << c.what << ": the run never ended";
    world().server->clear_faults();
    // Runs after every case, not only the one that blocks the folder, and must come before
    // albumFiles reads it.
    restoreAlbumFolder();
    // The overlay is checked only where an alert is expected, since after a successful save it may
    // still be showing its confirmation.
    EXPECT_FALSE(overlayShown() && *c.alert) << c.what << ": the overlay is down";
    EXPECT_EQ(takeAlert(), c.alert) << c.what;
    EXPECT_EQ(albumFiles().size(), *c.alert ? 0u : 1u) << c.what;
    // The separate streams and the merged file are working copies in Documents; they must be gone
    // after success and failure alike.
    for (const char* file : {"Ostrelle.m4a", "Ostrelle.mp4", "youtubeVideo.mp4"})
      EXPECT_FALSE(documentsHold(file)) << c.what << ": " << file;

    // The next run starts clean and reaches the album.
    ASSERT_TRUE(runUntil([] { return !overlayShown(); }, 3));
    clearAlbum();
    // Set again because the case may have denied or limited access to photos.
    fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationStatus, fdn::Value(int64_t{3}));
    ASSERT_TRUE(runRoad("clip")) << c.what;
    ASSERT_TRUE(runUntil(runEnded, 60));
    EXPECT_EQ(takeAlert(), "") << c.what << ": the next run fails too";
    EXPECT_EQ(albumFiles().size(), 1u) << c.what;
  }
}

// Here the fault is on the device and not the server: writes fail once a file reaches the limit.
// The limit object lives only inside the inner block, so the second run can write its files in
// full and must succeed.
TEST(Faults, AFullDiskEndsTheRunWithItsAlert) {
  clearAlbum();
  {
    test_files::FileSizeLimit limit(16 * 1024);  // smaller than either stream
    ASSERT_TRUE(runRoad("clip"));
    ASSERT_TRUE(runUntil(runEnded, 60));
  }
  EXPECT_EQ(takeAlert(), "The download failed.");
  for (const char* file : {"Ostrelle.m4a", "Ostrelle.mp4", "youtubeVideo.mp4"}) EXPECT_FALSE(documentsHold(file));
  ASSERT_TRUE(runRoad("clip"));
  ASSERT_TRUE(runUntil(runEnded, 60));
  EXPECT_EQ(takeAlert(), "");
  EXPECT_EQ(albumFiles().size(), 1u);
}

}  // namespace
}  // namespace fetchling_test
