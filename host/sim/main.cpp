// host-sim: the host app on a simulated device. Sets up the device, installs
// and loads the built tweaks, shows the host's screens and runs a session of
// steps (see sim/Script.h) on the main run loop.
//
//   host-sim --catalog videos.plist --script session.txt
//   host-sim --device-root /tmp/dev            (steps typed at the prompt)
//
// When the steps end (quit, or their end), what the app still has under way is
// let finish, bounded by --quit-wait. Exit status 0 when the session ended well
// (every scripted step succeeded; at the prompt, quit or the end of input) and
// nothing had to be cut, 1 with a one-line reason when it did not or the host
// ended early, 2 for a usage error.
#include <unistd.h>

#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "catalog/Catalog.h"
#include "foundation/DeviceSettings.h"
#include "foundation/LogRedaction.h"
#include "foundation/NSLog.h"
#include "foundation/core/Files.h"
#include "photos/PHPhotoLibrary.h"
#include "runtime/Autorelease.h"
#include "screens/HostScreens.h"
#include "sim/AppTemporaryFolder.h"
#include "sim/DevicePage.h"
#include "sim/DeviceSetup.h"
#include "sim/EarlyExitGuard.h"
#include "sim/Options.h"
#include "sim/RunsUnderWay.h"
#include "sim/ScriptRunner.h"
#include "sim/SwitchReport.h"
#include "sim/TerminalText.h"
#include "sim/TweakInstall.h"
#include "sim/TweakLoadGuard.h"

namespace {

int failWith(const std::string& reason) {
  std::cout << std::flush;
  std::cerr << "host-sim: " << host::sim::printable(fdn::withoutSecrets(reason)) << "\n";
  host::sim::EarlyExitGuard::disarm();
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
  for (const auto& name : report.skipped)
    std::cout << "host-sim: skipped " << name << " from " << folder << ": not a regular file\n";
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
  for (const auto& video : catalog->videos) std::cout << host::sim::printable(video.id) << "\n";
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
  AppTemporaryFolder tmp;
  if (options.photos) answerPhotoRequests(*options.photos);

  const std::string tweaks = options.tweaks ? *options.tweaks : defaultTweaksDir();
  auto installed = installTweaks(tweaks, options.tweaks.has_value());
  if (!installed) return failWith(installed.error().message);
  printInstall(*installed, tweaks);
  {
    rt::AutoreleasePool pool;
    TweakLoadGuard guard;
    loadInstalledTweaks([](const std::string& line) { std::cout << printable(line) << "\n"; },
                        [&guard](const std::string& library) { guard.loading(library); });
    for (const std::string& line : switchesOff(installed->files)) std::cout << line << "\n";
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
  if (!result) {
    cutRunsUnderWay(std::cout);
    return failWith(result.error().message);
  }
  if (page && !steps.quitRequested()) runUntilInterrupted(std::cout);
  if (auto ended = letRunsUnderWayEnd(std::cout, options.quitWait); !ended) return failWith(ended.error().message);
  std::cout << std::flush;
  EarlyExitGuard::disarm();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = host::sim::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    failWith(options.error().message + "; " + host::sim::kUsage);
    return 2;
  }
  if (options->help) {
    std::cout << host::sim::kUsage << "\n\n" << host::sim::kHelp;
    return 0;
  }
  if (options->version) {
    std::cout << "host-sim " << TOOLS_VERSION << "\n";
    return 0;
  }
  if (options->listVideos) return listVideos(*options->catalog);
  fdn::setLogEcho(options->log);
  host::sim::EarlyExitGuard::arm();
  return runSession(*options);
}
