#include "sim/TweakInstall.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/core/DevicePath.h"

namespace host::sim {
namespace fs = std::filesystem;
namespace {

constexpr const char* kTextBundle = "Vantor.bundle";

fdn::Error fileError(const std::string& what, const fs::path& path, const std::error_code& ec) {
  return fdn::makeError(what + " " + path.string() + ": " + ec.message());
}

// A copy made here keeps its source's modification time, so an installed file
// of the same size and time is the one a start would copy again; the device
// keeps it, as a device keeps what was installed on it.
bool alreadyInstalled(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(to, ec)) return false;
  const auto fromSize = fs::file_size(from, ec);
  if (ec) return false;
  const auto toSize = fs::file_size(to, ec);
  if (ec || fromSize != toSize) return false;
  const auto fromTime = fs::last_write_time(from, ec);
  if (ec) return false;
  const auto toTime = fs::last_write_time(to, ec);
  return !ec && fromTime == toTime;
}

// Copies a file next to its target, then renames it over the target.
fdn::Status copyFileInto(const fs::path& from, const fs::path& to) {
  if (alreadyInstalled(from, to)) return {};
  fs::path partial = to;
  partial += ".partial-" + std::to_string(::getpid());
  std::error_code ec;
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    const auto time = fs::last_write_time(from, ec);
    if (!ec) fs::last_write_time(partial, time, ec);
  }
  if (!ec) fs::rename(partial, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return fileError("cannot install", from, ec);
  }
  return {};
}

// Every file of `from` installed in `to`, and nothing else there.
bool folderAlreadyInstalled(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(to, ec)) return false;
  size_t files = 0;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    if (!it->is_regular_file(ec) || !alreadyInstalled(it->path(), to / fs::relative(it->path(), from, ec)))
      return false;
    ++files;
  }
  if (ec) return false;
  size_t installed = 0;
  for (fs::recursive_directory_iterator it(to, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) ++installed;
  }
  return !ec && installed == files;
}

// Gives each copied file its source's modification time (see alreadyInstalled).
void keepTimes(const fs::path& from, const fs::path& copy, std::error_code& ec) {
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const auto time = fs::last_write_time(it->path(), ec);
    if (!ec) fs::last_write_time(copy / fs::relative(it->path(), from, ec), time, ec);
  }
}

// The same for a folder: the copy is complete before the old one goes.
fdn::Status copyFolderInto(const fs::path& from, const fs::path& to) {
  if (folderAlreadyInstalled(from, to)) return {};
  fs::path partial = to;
  partial += ".partial-" + std::to_string(::getpid());
  std::error_code ec, ignored;
  fs::remove_all(partial, ignored);
  fs::copy(from, partial, fs::copy_options::recursive, ec);
  if (!ec) keepTimes(from, partial, ec);
  if (!ec) fs::remove_all(to, ec);
  if (!ec) fs::rename(partial, to, ec);
  if (ec) {
    fs::remove_all(partial, ignored);
    return fileError("cannot install", from, ec);
  }
  return {};
}

bool hasTweakName(const fs::directory_entry& e) {
  const std::string ext = e.path().extension().string();
  return ext == ".so" || ext == ".plist";
}

}  // namespace

std::string defaultTweaksDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "tweaks";
  return (self.parent_path().parent_path() / "tweaks").string();
}

fdn::Result<InstallReport> installTweaks(const std::string& folder, bool mustExist) {
  InstallReport report;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    if (mustExist) return fdn::makeError("tweaks folder " + folder + " does not exist");
    return report;
  }
  const fs::path target = fdn::toHost(fdn::device::tweaksDir());
  fs::directory_iterator it(folder, ec);
  if (ec) return fileError("cannot read tweaks folder", folder, ec);
  for (const auto& entry : it) {
    if (!hasTweakName(entry)) continue;
    const std::string name = entry.path().filename().string();
    // Copying a FIFO would wait for a writer; a folder is no tweak either.
    std::error_code kind;
    if (!entry.is_regular_file(kind)) {
      report.skipped.push_back(name);
      continue;
    }
    if (auto st = copyFileInto(entry.path(), target / name); !st) return st.error();
    report.files.push_back(name);
  }
  std::sort(report.files.begin(), report.files.end());
  std::sort(report.skipped.begin(), report.skipped.end());
  const fs::path bundle = fs::path(folder) / kTextBundle;
  if (fs::is_directory(bundle, ec)) {
    const fs::path support = fdn::toHost(fdn::device::applicationSupportDir());
    if (auto st = copyFolderInto(bundle, support / kTextBundle); !st) return st.error();
    report.textBundle = true;
  }
  return report;
}

}  // namespace host::sim
