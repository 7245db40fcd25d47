/*
 * Pairs the filter files and libraries of a folder, evaluates each filter against the process and
 * opens the libraries that match. loadTweaks() gathers and sorts the paths, reports the libraries
 * without a filter, then hands each filter to loadOne(), which returns at the first check that
 * fails. The log lines for the libraries are written only after the last one was tried.
 */
#include "substrate/TweakLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "foundation/core/Files.h"

namespace fs = std::filesystem;

namespace substrate {
namespace {

LoadReport loadOne(const fs::path& filterPath, const ProcessIdentity& process, const LoadWatcher& beforeLoad) {
  fs::path library = filterPath;
  library.replace_extension(".so");
  LoadReport report{library.filename().string(), false, {}};
  std::error_code ec;
  if (!fs::exists(library, ec)) {
    report.reason = "no library beside its filter";
    return report;
  }
  // Opening anything else could wait for ever (a FIFO waits for a writer).
  if (!fs::is_regular_file(library, ec)) {
    report.reason = "the library is not a regular file";
    return report;
  }
  fdn::Result<std::string> bytes = fdn::readWholeFile(filterPath.string());
  if (!bytes) {
    report.reason = "unreadable filter " + filterPath.filename().string() + ": " + bytes.error().message;
    return report;
  }
  FilterResult filter = evaluateFilter(*bytes, process);
  if (filter.verdict == Verdict::Invalid) {
    report.reason = "invalid filter " + filterPath.filename().string() + ": " + filter.reason;
    return report;
  }
  if (filter.verdict == Verdict::Fail) {
    report.reason = "filter does not match (" + filter.reason + ")";
    return report;
  }
  if (beforeLoad) beforeLoad(report.library);
  // RTLD_NOW resolves functions here, so a missing one fails this load with a reason instead of
  // ending the process at a later call. RTLD_LOCAL keeps the library's symbols from serving
  // libraries loaded after it.
  if (!dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    const char* err = dlerror();
    report.reason = std::string("failed to load: ") + (err ? err : "unknown error");
    return report;
  }
  report.loaded = true;
  report.reason = filter.reason;
  return report;
}

}  // namespace

std::vector<LoadReport> loadTweaks(const std::string& folder, const ProcessIdentity& process,
                                   const std::function<void(const std::string&)>& log,
                                   const LoadWatcher& beforeLoad) {
  std::vector<LoadReport> reports;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (log) log("substrate: no tweak folder at " + folder);
    return reports;
  }
  std::vector<fs::path> filters;
  std::set<std::string> filtered;
  std::vector<fs::path> libraries;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".plist") {
      filters.push_back(entry.path());
      // The stem is the pairing key: "A.plist" records "A", which keeps "A.so" out of the "no
      // filter" reports.
      filtered.insert(entry.path().stem().string());
    } else if (entry.path().extension() == ".so") {
      libraries.push_back(entry.path());
    }
  }
  // The directory iterator promises no order; sorting makes the load order repeatable.
  std::sort(filters.begin(), filters.end());
  std::sort(libraries.begin(), libraries.end());
  for (const auto& lib : libraries)
    if (!filtered.count(lib.stem().string()))
      reports.push_back({lib.filename().string(), false, "no filter, not loaded"});
  for (const auto& f : filters) reports.push_back(loadOne(f, process, beforeLoad));
  // Puts the unfiltered libraries, reported first, in their places by name; the loads have already
  // run.
  std::stable_sort(reports.begin(), reports.end(),
                   [](const LoadReport& a, const LoadReport& b) { return a.library < b.library; });
  if (log)
    for (const auto& r : reports)
      log("substrate: " + std::string(r.loaded ? "loaded " : "skipped ") + r.library + ": " +
          r.reason);
  return reports;
}

}  // namespace substrate
