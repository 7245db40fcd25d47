/*
 * Lists the regular files of the photo album and renders them as text. The listing reads only
 * names and sizes; the text form then opens each named file again through the same folder and
 * probes it. Nothing is kept between the two, so a file that has become unreadable meanwhile still
 * gets its line, with a phrase in place of its media.
 */
#include "sim/Album.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "av/engine/MediaProbe.h"
#include "foundation/core/DevicePath.h"

namespace host::sim {
namespace {

std::string describeMedia(const std::string& hostPath) {
  auto info = av::MediaProbe::open(hostPath);
  if (!info) return "no media the album can read";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", info->duration.seconds());
  std::string out = seconds;
  // The separator starts as ": " and turns into ", " after the first track, so a file without
  // tracks gives just "30.0 s", with nothing trailing.
  const char* sep = ": ";
  for (const auto& t : info->tracks) {
    out += sep + std::string(av::trackKindName(t.kind)) + " " + t.codecName;
    if (t.kind == av::TrackKind::Video) out += " " + std::to_string(t.width) + "x" + std::to_string(t.height);
    sep = ", ";
  }
  return out;
}

}  // namespace

std::vector<AlbumItem> albumItems() {
  namespace fs = std::filesystem;
  std::vector<AlbumItem> items;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fdn::toHost(fdn::device::photoAlbumDir()), ec)) {
    std::error_code sizeError;
    // A save in progress writes a hidden file first and renames it when whole.
    if (entry.path().filename().string().starts_with(".")) continue;
    if (!entry.is_regular_file(sizeError)) continue;
    const uintmax_t bytes = entry.file_size(sizeError);
    // On failure file_size returns the largest uintmax_t, so an unreadable size is listed as 0
    // instead.
    items.push_back({entry.path().filename().string(), sizeError ? 0 : bytes});
  }
  // Directory iteration has no promised order. Names compare character by character, so
  // "IMG_10.MP4" comes before "IMG_2.MP4".
  std::sort(items.begin(), items.end(),
            [](const AlbumItem& a, const AlbumItem& b) { return a.name < b.name; });
  return items;
}

std::string albumText(const std::vector<AlbumItem>& items) {
  if (items.empty()) return "album: empty\n";
  std::string out;
  for (const auto& item : items) {
    std::string media = describeMedia(fdn::toHost(fdn::device::photoAlbumDir() + "/" + item.name));
    out += "album: " + item.name + " (" + std::to_string(item.bytes) + " bytes, " + media + ")\n";
  }
  return out;
}

}  // namespace host::sim
