// host-sim: the host app on a simulated device. Sets up the device, installs
// and loads the built tweaks, shows the host's screens and runs a session of
// steps (see sim/Script.h) on the main run loop.
//
//   host-sim --catalog videos.plist --script session.txt
//   host-sim --device-root /tmp/dev            (steps typed at the prompt)
//
// Exit status 0 when every step succeeded, else 1 with a one-line reason.
#include <unistd.h>

#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "catalog/Catalog.h"
#include "foundation/DeviceSettings.h"
#include "foundation/core/Files.h"
#include "photos/PHPhotoLibrary.h"
#include "runtime/Autorelease.h"
#include "screens/HostScreens.h"
#include "sim/DevicePage.h"
#include "sim/DeviceSetup.h"
#include "sim/Options.h"
#include "sim/ScriptRunner.h"
#include "sim/TweakInstall.h"

namespace {

int failWith(const std::string& reason) {
  std::cout << std::flush;
  std::cerr << "host-sim: " << reason << "\n";
  return 1;
}

fdn::Result<std::string> readScriptText(const std::string& source) {
  if (source != "-") return fdn::readWholeFile(source);
  std::string text(std::istreambuf_iterator<char>(std::cin), {});
  return text;
}

void printInstall(const host::sim::InstallReport& report, const std::string& folder) {
  std::string files;
  for (const auto& f : report.files) files += (files.empty() ? "" : ", ") + f;
  std::cout << "host-sim: tweaks from " << folder << ": " << (files.empty() ? "none" : files)
            << (report.textBundle ? ", Vantor.bundle" : "") << "\n";
}

// The user will answer the photo-library prompt as told: the device forgets any
// earlier answer for this session. A restricted library asks nobody.
void answerPhotoRequests(long status) {
  const bool restricted = status == PHAuthorizationStatusRestricted;
  fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationStatus,
                           fdn::Value(restricted ? status : PHAuthorizationStatusNotDetermined));
  fdn::DeviceSettings::set(fdn::DeviceSettings::kPhotoAuthorizationAnswer, fdn::Value(status));
}

int listVideos(const std::string& catalogPath) {
  auto catalog = host::readCatalogFile(catalogPath);
  if (!catalog) return failWith(catalog.error().message);
  for (const auto& video : catalog->videos) std::cout << video.id << "\n";
  return 0;
}

int runSession(const host::sim::Options& options) {
  using namespace host::sim;
  std::optional<std::vector<ScriptLine>> script;
  if (options.script) {
    auto text = readScriptText(*options.script);
    if (!text) return failWith("script: " + text.error().message);
    auto lines = parseScript(*text);
    if (!lines) return failWith("script " + *options.script + ": " + lines.error().message);
    script = std::move(*lines);
  }
  host::Catalog catalog;
  if (options.catalog) {
    auto read = host::readCatalogFile(*options.catalog);
    if (!read) return failWith(read.error().message);
    catalog = std::move(*read);
  }
  auto root = options.deviceRoot ? fdn::Result<std::string>(*options.deviceRoot) : defaultDeviceRoot();
  if (!root) return failWith(root.error().message);
  if (auto st = setUpDevice(*root); !st) return failWith(st.error().message);
  if (options.photos) answerPhotoRequests(*options.photos);

  const std::string tweaks = options.tweaks ? *options.tweaks : defaultTweaksDir();
  auto installed = installTweaks(tweaks, options.tweaks.has_value());
  if (!installed) return failWith(installed.error().message);
  printInstall(*installed, tweaks);
  {
    rt::AutoreleasePool pool;
    loadInstalledTweaks([](const std::string& line) { std::cout << line << "\n"; });
  }
  std::cout << std::flush;

  host::HostScreens screens(std::move(catalog));
  screens.show();
  StepRunner steps(screens, std::cout);
  if (options.snapshots) steps.takeSnapshotsInto(*options.snapshots);
  std::unique_ptr<DevicePage> page;
  if (options.serve) {
    auto started = DevicePage::start(*options.serve);
    if (!started) return failWith(started.error().message);
    page = std::move(*started);
    std::cout << "host-sim: device page at " << page->address() << "\n" << std::flush;
  }
  fdn::Status result = script ? runScript(*script, steps)
                              : runLines(std::cin, steps, isatty(STDIN_FILENO), std::cout);
  if (!result) return failWith(result.error().message);
  if (page && !steps.quitRequested()) runUntilInterrupted();
  std::cout << std::flush;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = host::sim::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) return failWith(options.error().message + "; " + host::sim::kUsage);
  if (options->help) {
    std::cout << host::sim::kUsage << "\n";
    return 0;
  }
  if (options->listVideos) return listVideos(*options->catalog);
  return runSession(*options);
}
