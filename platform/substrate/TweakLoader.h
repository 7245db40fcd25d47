// Loads the tweaks whose filters match the process, at start-up, before any UI.
//
// For each "<Name>.plist" in the folder, in alphabetical order, the filter is read
// and, when it matches, "<Name>.so" beside it is loaded with dlopen, which runs the
// library's load-time entry. A library without a filter file is not loaded. A
// filter that is no valid property list is skipped with its reason; a filter or
// library that is no regular file (a FIFO would keep the start waiting) is skipped
// unopened; a library that fails to load is reported and the next one is tried.
// One report per library.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "substrate/Filter.h"

namespace substrate {

struct LoadReport {
  std::string library;  // file name, e.g. "Fetchling.so"
  bool loaded = false;
  std::string reason;   // what matched, or why it was skipped
};

// Told a library's file name just before it is loaded: its load-time entry runs
// next, so a process can name the library should that entry crash.
using LoadWatcher = std::function<void(const std::string& library)>;

// `folder` is a path in the host's file system. `log` receives one line per library.
std::vector<LoadReport> loadTweaks(const std::string& folder, const ProcessIdentity& process,
                                   const std::function<void(const std::string&)>& log,
                                   const LoadWatcher& beforeLoad = {});

}  // namespace substrate
