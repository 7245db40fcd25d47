// Putting the built tweaks on the device and loading them into the host.
//
// installTweaks copies each "<Name>.so" and "<Name>.plist" (its filter) from a
// folder of built tweaks into the device's DynamicLibraries folder, and the
// text bundle "Vantor.bundle" from there, when present, into the device's
// Application Support folder. Each file is copied beside its target and
// renamed over it, so the device never holds half a library. A copy keeps its
// source's modification time, and a file already installed with the same size
// and time stays as it is (so does the bundle when all its files do).
//
//   auto report = host::sim::installTweaks(host::sim::defaultTweaksDir(), false);
//   host::sim::loadInstalledTweaks([](const std::string& line) { puts(line.c_str()); });
//
// Both run on the main thread after setUpDevice() and before the host builds
// its screens: a tweak's load-time entry finds the host's classes but no UI.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/core/Result.h"

namespace host::sim {

struct InstallReport {
  std::vector<std::string> files;    // file names copied into DynamicLibraries, sorted
  std::vector<std::string> skipped;  // ".so" and ".plist" names that are no regular file, sorted
  bool textBundle = false;           // whether Vantor.bundle was copied
};

// <folder of the running program>/../tweaks, where the build puts the tweaks.
std::string defaultTweaksDir();

// `folder` is a host path. A missing folder is an error only when it must exist
// (the user named it); otherwise there is simply nothing to install.
fdn::Result<InstallReport> installTweaks(const std::string& folder, bool mustExist);

// Loads the tweaks in the device's DynamicLibraries whose filters match the host
// (its bundle id, its executable, its classes); one line per library to `log`.
// Returns how many were loaded. `beforeLoad`, when given, is told each library's
// file name just before its load-time entry runs.
int loadInstalledTweaks(const std::function<void(const std::string&)>& log,
                        const std::function<void(const std::string&)>& beforeLoad = {});

}  // namespace host::sim
