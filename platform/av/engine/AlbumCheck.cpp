/*
 * Decides from a file's container and codecs whether the photo album can take it. The container,
 * each track and the presence of video are checked in turn, and the first failure supplies the
 * reason.
 */
#include "av/engine/AlbumCheck.h"

#include "av/engine/MediaProbe.h"

namespace av {
namespace {

bool isAlbumVideoCodec(const std::string& name) { return name == "h264" || name == "hevc"; }

AlbumVerdict refuse(std::string reason) { return AlbumVerdict{false, std::move(reason)}; }

}  // namespace

AlbumVerdict checkSavedPhotosAlbumCompatibility(const std::string& path) {
  Result<MediaInfo> info = MediaProbe::open(path);
  if (!info) return refuse(info.error().message);
  if (!info->isMpeg4Family) return refuse(path + " is a " + info->container + " file, not MP4/MOV");
  bool hasVideo = false;
  for (const TrackInfo& t : info->tracks) {
    const std::string where = " (track " + std::to_string(t.index) + ")";
    if (t.kind == TrackKind::Video) {
      if (!isAlbumVideoCodec(t.codecName)) return refuse("video codec " + t.codecName + where + " is not H.264 or HEVC");
      hasVideo = true;
    } else if (t.kind == TrackKind::Audio && t.codecName != "aac") {
      // Audio is optional, but each audio track present must be AAC; tracks of other kinds are not
      // examined.
      return refuse("audio codec " + t.codecName + where + " is not AAC");
    }
  }
  // A file with only AAC audio gets through the loop, so it is turned down here.
  if (!hasVideo) return refuse(path + " has no video track");
  return AlbumVerdict{true, "compatible"};
}

bool isCompatibleWithSavedPhotosAlbum(const std::string& path, std::string* reason) {
  AlbumVerdict v = checkSavedPhotosAlbumCompatibility(path);
  // Written on success too, as "compatible", so text in `reason` does not by itself mean a
  // refusal.
  if (reason) *reason = v.reason;
  return v.compatible;
}

}  // namespace av
