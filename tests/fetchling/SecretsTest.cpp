// What the logs show of a run, good or failed: addresses without their signed
// query, in standard error and in the device's system log alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "FetchlingHost.h"
#include "foundation/core/DevicePath.h"
#include "player/HostPlaybackData.h"
#include "substrate/Substrate.h"
#include "uikit/UIKit.h"

namespace fetchling_test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard error goes to a file while this lives.
class StderrToFile {
 public:
  StderrToFile() : path_((fs::temp_directory_path() / ("fetchling-stderr-" + std::to_string(::getpid()))).string()) {
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrToFile() {
    restore();
    fs::remove(path_);
  }
  // What was written, with standard error back where it was.
  std::string text() {
    restore();
    return slurp(path_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

std::string systemLog() { return slurp(fdn::toHost(fdn::device::systemLogFile())); }

// The player data of a video made here, for a watch screen of the catalog.
Ref<NSObject> gPlaybackOverride;
Ref<NSObject> (*orig_playbackData)(id, SEL);
Ref<NSObject> override_playbackData(id self, SEL cmd) {
  return gPlaybackOverride ? gPlaybackOverride : orig_playbackData(self, cmd);
}

// A video whose server has gone: nothing listens on its port any more.
host::CatalogVideo videoOfAServerThatIsDown() {
  media_server::ServerOptions options;
  options.root = world().mediaDir;
  auto started = media_server::MediaServer::start(std::move(options));
  EXPECT_TRUE(started.server) << started.error;
  const std::string audio = started.server->url("/clip-audio.m4a") + "?sig=SECRET-SIG";
  const std::string video = started.server->url("/clip-240p.mp4") + "?sig=SECRET-SIG";
  started.server->stop();
  host::CatalogVideo v = *world().screens->catalog().find("clip");
  v.audio[0].url = audio;
  v.video[0].url = video;
  return v;
}

struct LogCase {
  const char* what;
  std::function<void()> setUp;
  const char* alert;  // "" for a run that reaches the album
};

TEST(Logs, NoLineOfAGoodOrAFailedRunShowsASignedAddress) {
  ASSERT_TRUE(MSHookMessageEx(objc_getClass("YTMainAppVideoPlayerOverlayViewController"), sel("nerdStatsPlaybackData"),
                              &override_playbackData, &orig_playbackData));
  const LogCase cases[] = {
      {"a good road", [] {}, ""},
      {"a connection dropped once mid-range, retried", [] {
         media_server::Fault f = media_server::drop_after(1000);
         f.times = 1;
         world().server->set_fault("/clip-240p.mp4", f);
       }, ""},
      {"the server is down", [] { gPlaybackOverride = HostPlaybackData::forVideo(videoOfAServerThatIsDown()); },
       "The download failed."},
      {"every connection dropped mid-range",
       [] { world().server->set_fault("/clip-240p.mp4", media_server::drop_after(1000)); }, "The download failed."},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(runUntil([] { return !screenShows("Saved to Photos"); }, 3));
    clearAlbum();
    const size_t logBefore = systemLog().size();
    std::string err;
    {
      StderrToFile capture;
      openVideo("clip");
      c.setUp();
      ASSERT_TRUE(longPressPlayer() && pick("Download video") && pick("240p")) << c.what;
      ASSERT_TRUE(runUntil(runEnded, 60)) << c.what;
      err = capture.text();
    }
    world().server->clear_faults();
    gPlaybackOverride = nullptr;
    EXPECT_EQ(takeAlert(), c.alert) << c.what;
    const std::string sys = systemLog().substr(logBefore);
    for (const auto& [name, text] : {std::pair{"standard error", err}, std::pair{"the system log", sys}}) {
      EXPECT_NE(text.find("qd | 视频URL : http://127.0.0.1:"), std::string::npos) << c.what << ": " << name;
      if (*c.alert) {
        EXPECT_NE(text.find("qd | download failed: "), std::string::npos) << c.what << ": " << name;
      }
      EXPECT_EQ(text.find("SECRET-SIG"), std::string::npos) << c.what << ": " << name << " shows:\n" << text;
    }
  }
}

}  // namespace
}  // namespace fetchling_test
