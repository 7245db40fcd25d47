/*
 * Sets up the one process state that the player tests share, and supplies the helpers that drive
 * it. A global gtest environment fills `gWorld` before the tests run, in an order that matters:
 * media before the server that hands it out, settings and texts before the library is loaded, the
 * library before the screens. The helpers then act on those screens or on whatever sheet or alert
 * is on top. State carries over between tests, so an open alert or a file in the album stays until
 * takeAlert or clearAlbum removes it.
 */
#include "FetchlingHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "HostIdentity.h"
#include "MediaMaker.h"
#include "foundation/DeviceSettings.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Process.h"
#include "foundation/RunLoop.h"
#include "foundation/core/DevicePath.h"
#include "uikit/SimulatedUser.h"
#include "uikit/UIKit.h"

namespace fs = std::filesystem;

namespace fetchling_test {
namespace {

// Null until Environment::SetUp assigns it, so nothing that goes through world() may run during
// static initialisation. TearDown empties its members but leaves the object itself allocated.
World* gWorld = nullptr;

// Returns void because the fatal ASSERT macros compile only in such functions.
void makeMediaOrFail(const std::string& dir) {
  using namespace test_media;
  struct Item {
    const char* name;
    MediaRecipe recipe;
  };
  VideoRecipe h264;
  VideoRecipe vp9;
  vp9.codec = VideoCodec::VP9;
  AudioRecipe aac;
  AudioRecipe aac48k;
  aac48k.sampleRate = 48000;
  // Each file holds a single track, with std::nullopt in the place of the other one. The
  // two-second audio differs from the three-second one in length and in sample rate, so the two
  // can be told apart once saved.
  const Item items[] = {
      {"clip-audio-2s.m4a", {Container::M4A, 2.0, std::nullopt, aac48k}},
      {"clip-240p.mp4", {Container::MP4, 3.0, h264, std::nullopt}},
      {"clip-audio.m4a", {Container::M4A, 3.0, std::nullopt, aac}},
      {"clip-vp9.webm", {Container::WebM, 3.0, vp9, std::nullopt}},
  };
  for (const auto& item : items) {
    auto made = makeMedia(dir + "/" + item.name, item.recipe);
    ASSERT_TRUE(made.ok()) << item.name << ": " << made.error().message;
  }
  // Served like the other files but not playable: 50000 bytes of 'x' under an audio name. A
  // download of it succeeds as a transfer and can fail only when the content is read.
  std::ofstream(dir + "/junk.m4a") << std::string(50000, 'x');
}

// Needs a fresh device: without an overwrite option fs::copy throws when a file is already in
// place.
void installTextBundle() {
  fs::path to = fdn::toHost(fdn::device::applicationSupportDir()) + "/Vantor.bundle";
  fs::copy(fs::path(TWEAK_DIR) / "Vantor.bundle", to, fs::copy_options::recursive);
}

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    gWorld = new World;
    // Stalls and retries take a moment here, not minutes.
    ::setenv("FETCHLING_REQUEST_TIMEOUT", "1.5", 1);
    ::setenv("FETCHLING_RETRY_PAUSE", "0.05", 1);
    gWorld->scratch = std::make_unique<test_files::TempFolder>("fetchling-test");
    gWorld->deviceRoot = (*gWorld->scratch / "device").string();
    gWorld->mediaDir = (*gWorld->scratch / "media").string();
    fs::create_directories(gWorld->mediaDir);
    ASSERT_TRUE(fdn::device::createLayout(gWorld->deviceRoot).ok());
    fdn::startProcess({gWorld->deviceRoot, host::kBundleId, host::kAppName, host::kAppName});
    makeMediaOrFail(gWorld->mediaDir);

    media_server::ServerOptions options;
    options.root = gWorld->mediaDir;
    auto started = media_server::MediaServer::start(std::move(options));
    ASSERT_TRUE(started.server) << started.error;
    gWorld->server = std::move(started.server);

    auto defaults = NSUserDefaults::standardUserDefaults();
    // Both switches must be on before the dlopen below, because they are read at load and with
    // either one off nothing is installed.
    defaults->setBoolForKey(true, ns("Enabledvtr"));
    defaults->setBoolForKey(true, ns("kEnableLocalDownload"));
    fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationStatus, fdn::Value(int64_t{3}));
    installTextBundle();
    // RTLD_NOW resolves the functions here, so an unresolved symbol fails this assertion with the
    // loader's text instead of stopping a later test. The handle is dropped, which leaves the
    // library loaded until the process exits.
    ASSERT_NE(dlopen(TWEAK_DIR "/Fetchling.so", RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();

    // testCatalog() builds its addresses from the running server, so the server has to be started
    // by now.
    gWorld->screens = std::make_unique<host::HostScreens>(testCatalog());
    gWorld->screens->show();
  }
  void TearDown() override {
    // The app's screens first: their pictures are fetched and decoded on
    // threads of their own, which must not run on into the program's exit.
    gWorld->screens.reset();
    // The server goes before the scratch folder, since its root lies inside that folder.
    gWorld->server->stop();
    gWorld->scratch.reset();
  }
};

// The initialiser registers the environment before main runs the tests. gtest takes ownership of
// the object, so it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// The itag, type and label are plain claims that need not match the file. A catalog entry can call
// clip-audio.m4a "audio/webm", which tests the choice of a format without more media.
host::CatalogFormat format(int itag, const std::string& file, const std::string& mime,
                           std::optional<std::string> label = std::nullopt, std::optional<int64_t> rate = {}) {
  host::CatalogFormat f;
  f.itag = itag;
  f.url = served(file);
  f.mimeType = mime;
  f.qualityLabel = std::move(label);
  f.bitrate = rate;
  return f;
}

// The title is built from `v.id` because `id` has already been moved from at that point.
host::CatalogVideo video(std::string id, std::vector<host::CatalogFormat> audio,
                         std::vector<host::CatalogFormat> videos, host::PlayerKind player = host::PlayerKind::Ham) {
  host::CatalogVideo v;
  v.id = std::move(id);
  v.title = "Clip " + v.id;
  v.duration = 3.0;
  v.player = player;
  v.audio = std::move(audio);
  v.video = std::move(videos);
  return v;
}

}  // namespace

World& world() { return *gWorld; }

std::string served(const std::string& file) { return world().server->url("/" + file) + "?sig=SECRET-SIG&expire=1"; }

host::Catalog testCatalog() {
  using host::PlayerKind;
  const auto aac = format(140, "clip-audio.m4a", "audio/mp4; codecs=\"mp4a.40.2\"", std::nullopt, 128000);
  const auto h264 = format(133, "clip-240p.mp4", "video/mp4; codecs=\"avc1\"", "240p");
  host::Catalog c;
  // Ids name the case they set up. In "no140" the 139 entry points at the junk file while 251 and
  // 141 point at real audio, so a wrong choice shows up as a failed run. "itags" mixes types and
  // labels, leaves 160 without a label and puts an audio entry among the videos.
  c.videos = {
      video("clip", {aac}, {h264}),
      video("queued", {aac}, {h264}, PlayerKind::Queue),
      video("noplayer", {aac}, {h264}, PlayerKind::None),
      video("itags",
            {format(251, "clip-audio.m4a", "audio/webm; codecs=\"opus\""), aac,
             format(139, "clip-audio.m4a", "audio/mp4")},
            {format(137, "clip-240p.mp4", "video/webm", "1080p"), format(136, "clip-240p.mp4", "video/mp4", "720p"),
             format(247, "clip-240p.mp4", "video/webm", "720p"), format(160, "clip-240p.mp4", "video/mp4"),
             format(140, "clip-audio.m4a", "audio/mp4", "audio")}),
      video("no140",
            {format(251, "clip-audio.m4a", "audio/webm; codecs=\"opus\"", std::nullopt, 160000),
             format(139, "junk.m4a", "audio/mp4", std::nullopt, 48000),
             format(141, "clip-audio.m4a", "audio/mp4", std::nullopt, 256000)},
            {h264}),
      video("noaudio", {}, {h264}),
      video("missingvideo", {aac}, {format(133, "no-such-file.mp4", "video/mp4", "240p")}),
      video("junkaudio", {format(140, "junk.m4a", "audio/mp4")}, {h264}),
      video("vp9", {aac}, {format(248, "clip-vp9.webm", "video/webm", "240p")}),
      video("otheraudio", {format(141, "clip-audio-2s.m4a", "audio/mp4", std::nullopt, 256000)}, {h264}),
      // Its video of several ranges is made by the tests that open it.
      video("big", {aac}, {format(134, "clip-big.mp4", "video/mp4; codecs=\"avc1\"", "360p")}),
      video("fraction", {aac}, {h264}),
  };
  // Applies to whichever video is last, now "fraction"; an entry added after it would take this
  // duration instead. 7.9 tells truncating (7) from rounding (8).
  c.videos.back().duration = 7.9;
  return c;
}

// A failed open is recorded without stopping the test, as ASSERT can't be used in a function that
// returns a value. Layout is forced so that the view has its frame before a press is aimed at it.
YTMainAppVideoPlayerOverlayViewController* openVideo(const std::string& id) {
  auto opened = world().screens->openVideo(id);
  EXPECT_TRUE(opened.ok()) << id;
  uikit::layoutEverythingNow();
  return world().screens->watching();
}

bool runUntil(const std::function<bool()>& done, double seconds) {
  return NSRunLoop::main()->runUntil(done, seconds);
}

// Aims at the centre of the view's frame: origin (0, 100) and size 320 by 180 give (160, 190). The
// finger stays down while the main loop runs, for up to 3 seconds, until an alert controller is on
// top.
bool longPressPlayer() {
  auto* controller = world().screens->watching();
  if (!controller) return false;
  CGRect frame = msg<CGRect>(msg<id>(controller, "view"), "frame");
  CGPoint middle{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
  if (!uikit::sim::touchDown(middle, uikit::sim::now()).ok()) return false;
  bool shown = runUntil([] { return kindCast<UIAlertController>(uikit::sim::topPresentedController()) != nullptr; }, 3);
  // Lifted even when no sheet came up, so that a failed press doesn't leave a finger down for the
  // next one.
  bool lifted = uikit::sim::touchUp(middle, uikit::sim::now()).ok();
  return shown && lifted;
}

bool pick(const std::string& title) { return uikit::sim::pickAlertAction(title).ok(); }

std::vector<std::string> sheetTitles() {
  std::vector<std::string> titles;
  auto sheet = kindCast<UIAlertController>(uikit::sim::topPresentedController());
  if (!sheet) return titles;
  auto actions = sheet->actions();
  for (const auto& action : *actions) titles.push_back(textOf(msg<id>(action, "title")));
  return titles;
}

std::string sheetMessage() {
  auto sheet = kindCast<UIAlertController>(uikit::sim::topPresentedController());
  return sheet ? textOf(sheet->message()) : "";
}

// The title is read before the tap, which dismisses the alert.
std::string takeAlert() {
  auto alert = uikit::sim::topAlertView();
  if (!alert) return "";
  std::string title = textOf(alert->title());
  EXPECT_TRUE(uikit::sim::tapAlertViewButton().ok());
  return title;
}

// Gives full host paths, sorted because directory order is unspecified. With the error code a
// missing album folder yields an empty list instead of an exception.
std::vector<std::string> albumFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fdn::toHost(fdn::device::photoAlbumDir()), ec))
    files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

void clearAlbum() {
  for (const auto& f : albumFiles()) fs::remove(f);
}

// An alert ends the run whatever files remain. Otherwise the album must hold something, since
// Documents is just as empty before a run begins; a file left from an earlier run would satisfy
// that too early, so clear the album first.
bool runEnded() {
  if (uikit::sim::topAlertView()) return true;
  return !albumFiles().empty() && !documentsHold("youtubeVideo.mp4") && !documentsHold("Ostrelle.m4a") &&
         !documentsHold("Ostrelle.mp4");
}

// Matches any part of the text, so "36" is found in "360p".
bool screenShows(const std::string& text) {
  uikit::layoutEverythingNow();
  return world().screens->screenText().find(text) != std::string::npos;
}

bool documentsHold(const std::string& name) {
  return fs::exists(fdn::toHost(fdn::device::documentsDir()) + "/" + name);
}

}  // namespace fetchling_test
