// What the logs and files show of a run, good or failed: addresses without
// their user, password, query and fragment, and no cookie or authorisation, in
// standard error, the device's system log and every file the run leaves. (A
// download's state kept to resume from is read in HostKillTest, whose video
// is large enough to leave one.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "FetchlingHost.h"
#include "RefusedPort.h"
#include "TestFiles.h"
#include "foundation/core/DevicePath.h"
#include "player/HostPlaybackData.h"
#include "substrate/Substrate.h"
#include "uikit/UIKit.h"

namespace fetchling_test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) { return test_files::readFile(path); }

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

// The secret parts of every address and header of these roads.
constexpr const char* kSecrets[] = {"alice", "TOPSECRET", "SECRET-SIG"};

// The forms of stream address a catalog may hold, for a server at 127.0.0.1:port.
struct AddressForm {
  const char* what;
  std::string (*make)(int port, const std::string& path);
  bool served;  // whether a server at that port serves it (false: the run may end either way)
};

std::string origin(int port) { return "127.0.0.1:" + std::to_string(port); }

const AddressForm kForms[] = {
    {"a user and password",
     [](int port, const std::string& path) { return "http://alice:pw-TOPSECRET@" + origin(port) + path; }, true},
    {"a signed query",
     [](int port, const std::string& path) { return "http://" + origin(port) + path + "?sig=TOPSECRET&expire=1"; },
     true},
    {"a fragment", [](int port, const std::string& path) { return "http://" + origin(port) + path + "#TOPSECRET"; },
     true},
    {"a password with %40 in it",
     [](int port, const std::string& path) {
       return "http://alice:pw%40TOPSECRET@" + origin(port) + path + "?sig=TOPSECRET";
     },
     true},
    // libcurl refuses an address with a second '@'.
    {"a password with '@' in it",
     [](int port, const std::string& path) { return "http://alice:pw@TOPSECRET@" + origin(port) + path; }, false},
    // 127.0.0.1 reached as an IPv6 literal, where the machine speaks IPv6.
    {"an IPv6 literal with credentials",
     [](int port, const std::string& path) {
       return "http://alice:TOPSECRET@[::ffff:127.0.0.1]:" + std::to_string(port) + path + "?sig=TOPSECRET";
     },
     false},
};

// The clip of the catalog with both streams at addresses of `form`.
host::CatalogVideo clipAt(const AddressForm& form, int port) {
  host::CatalogVideo v = *world().screens->catalog().find("clip");
  v.audio[0].url = form.make(port, "/clip-audio.m4a");
  v.video[0].url = form.make(port, "/clip-240p.mp4");
  return v;
}


// A port where no server is, for the program's life: no other test's server
// can come to it between the cases made and the runs.
int refusedPort() {
  static const test_ports::RefusedPort refused;
  return refused.port();
}

// Every file of the device, but the media the runs fetched and made.
std::vector<fs::path> deviceTextFiles() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(world().deviceRoot, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    if (it->is_regular_file() && ext != ".mp4" && ext != ".m4a" && ext != ".MP4") files.push_back(it->path());
  }
  return files;
}

constexpr const char* kFailed = "The download failed.";

struct LogCase {
  std::string what;
  std::function<void()> setUp;
  std::optional<std::string> alert;  // "" for a run that reaches the album; none: either end
};

std::vector<LogCase> logCases() {
  std::vector<LogCase> cases;
  auto playing = [](const AddressForm& form, int port) {
    return [&form, port] { gPlaybackOverride = HostPlaybackData::forVideo(clipAt(form, port)); };
  };
  for (const AddressForm& form : kForms) {
    cases.push_back({std::string("a good road, ") + form.what, playing(form, world().server->port()),
                     form.served ? std::optional<std::string>("") : std::nullopt});
  }
  for (const AddressForm* form : {&kForms[0], &kForms[4], &kForms[5]}) {
    cases.push_back({std::string("the server is down, ") + form->what, playing(*form, refusedPort()),
                     kFailed});
  }
  cases.push_back({"a connection dropped once mid-range, retried", [] {
                     media_server::Fault f = media_server::drop_after(1000);
                     f.times = 1;
                     world().server->set_fault("/clip-240p.mp4", f);
                   }, ""});
  cases.push_back({"every connection dropped mid-range, a user, password and signed query", [playing] {
                     playing(kForms[3], world().server->port())();
                     world().server->set_fault("/clip-240p.mp4", media_server::drop_after(1000));
                   }, kFailed});
  cases.push_back({"replies that set a cookie and name an authorisation", [] {
                     media_server::Fault f;
                     f.extra_headers = {{"Set-Cookie", "session=TOPSECRET; HttpOnly"},
                                        {"Authorization", "Bearer TOPSECRET"},
                                        {"Location", "http://" + origin(1) + "/next?sig=TOPSECRET"}};
                     world().server->set_fault("/clip-audio.m4a", f);
                   }, ""});
  return cases;
}

TEST(Logs, NoLineOrFileOfAGoodOrAFailedRunShowsASecretOfItsAddressesOrHeaders) {
  ASSERT_TRUE(MSHookMessageEx(objc_getClass("YTMainAppVideoPlayerOverlayViewController"), sel("nerdStatsPlaybackData"),
                              &override_playbackData, &orig_playbackData));
  for (const auto& c : logCases()) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(runUntil([] { return !screenShows("Saved to Photos"); }, 3));
    clearAlbum();
    const size_t logBefore = systemLog().size();
    std::string err;
    {
      StderrToFile capture;
      openVideo("clip");
      c.setUp();
      ASSERT_TRUE(longPressPlayer() && pick("Download video") && pick("240p"));
      ASSERT_TRUE(runUntil(runEnded, 60));
      err = capture.text();
    }
    world().server->clear_faults();
    gPlaybackOverride = nullptr;
    const std::string alert = takeAlert();
    if (c.alert) {
      EXPECT_EQ(alert, *c.alert);
    }
    const std::string sys = systemLog().substr(logBefore);
    for (const auto& [name, text] : {std::pair{"standard error", err}, std::pair{"the system log", sys}}) {
      EXPECT_NE(text.find("qd | 视频URL : http://"), std::string::npos) << name;
      if (!alert.empty()) {
        EXPECT_NE(text.find("qd | download failed: "), std::string::npos) << name;
      }
      for (const char* secret : kSecrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << name << " shows " << secret << ":\n" << text;
      }
    }
    for (const fs::path& file : deviceTextFiles()) {
      const std::string text = slurp(file.string());
      for (const char* secret : kSecrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << file << " holds " << secret << ":\n" << text;
      }
    }
  }
}

}  // namespace
}  // namespace fetchling_test
