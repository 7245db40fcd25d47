// A host process with Fetchling loaded, for the player-integration tests.
//
// Once per test program: a scratch device with both switches on and the text
// bundle installed, small real media made and served by the embedded media server
// on 127.0.0.1, Fetchling loaded as the host loads it, and the host's screens in
// their window. Each test opens a catalog video, drives the screens as a person
// would and waits, bounded, on the main run loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "catalog/Catalog.h"
#include "media_server/MediaServer.h"
#include "screens/HostScreens.h"

namespace fetchling_test {

struct World {
  std::unique_ptr<test_files::TempFolder> scratch;  // the device root and the served media
  std::string deviceRoot;
  std::string mediaDir;
  std::unique_ptr<media_server::MediaServer> server;
  std::unique_ptr<host::HostScreens> screens;
};

// The one world of this test program (made by the environment in FetchlingHost.cpp).
World& world();

// The address of a served file, with an access signature in its query as the
// streams of the host carry.
std::string served(const std::string& file);

// The watch screen of a catalog video, shown and laid out.
YTMainAppVideoPlayerOverlayViewController* openVideo(const std::string& id);

// A long press in the middle of the player; returns once the press is recognised.
bool longPressPlayer();
// Picks an entry of the sheet on screen (false when there is none by that title).
bool pick(const std::string& title);
// The titles of the sheet on screen, in order (empty when none is shown).
std::vector<std::string> sheetTitles();
std::string sheetMessage();
// The title of the alert view on screen ("" when none); tapping it away.
std::string takeAlert();

// Runs the main run loop until `done` holds or `seconds` pass.
bool runUntil(const std::function<bool()>& done, double seconds = 30);

// Whether the run on screen has ended: an alert is up, or the album holds the video
// and the run's files are gone from Documents (the save's report has run).
bool runEnded();

// Whether the text screen of the key window shows `text` (covered views show nothing).
bool screenShows(const std::string& text);

// The files in the album, the run's files in Documents.
std::vector<std::string> albumFiles();
bool documentsHold(const std::string& name);
void clearAlbum();

// The catalog videos the tests use.
host::Catalog testCatalog();

}  // namespace fetchling_test
