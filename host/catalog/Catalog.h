// The host's catalog of videos: what the watch screen plays and which formats
// its player offers. A property list (XML or binary), so a user can point the
// host at streams of their own:
//
//   { videos: [ { id: "clip1", title: "A clip", duration: 12.5,
//                 player: "ham" | "queue" | "none",          (default "ham")
//                 audio: [ { itag: 140, url: "http://...", mimeType: "audio/mp4",
//                            qualityLabel: "...", bitrate: 128000 } ],   (last two optional)
//                 video: [ { itag: 137, url: "http://...", qualityLabel: "1080p",
//                            mimeType: "video/mp4" } ] } ] }
//
// A video format may leave out its qualityLabel: the player then offers a
// format without one, as a real player can. Every other key named above is
// required; unknown keys are ignored. An id appears once.
//
//   auto catalog = host::readCatalogFile("/home/me/videos.plist");
//   if (!catalog) { print(catalog.error().message); return 1; }
//   const host::CatalogVideo* v = catalog->find("clip1");
//
// Errors name the file, the entry and what is wrong with it. Plain values:
// share like any other value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/Result.h"

namespace host {

// Which player object the watch screen hands out for a video.
enum class PlayerKind {
  Ham,    // a player that answers the duration and the formats itself
  Queue,  // a queue player whose delegate answers them
  None,   // no player at all
};

struct CatalogFormat {
  int32_t itag = 0;
  std::string url;
  std::string mimeType;
  std::optional<std::string> qualityLabel;
  std::optional<int64_t> bitrate;  // audio formats only
};

struct CatalogVideo {
  std::string id;
  std::string title;
  double duration = 0;  // seconds
  PlayerKind player = PlayerKind::Ham;
  std::vector<CatalogFormat> audio;
  std::vector<CatalogFormat> video;
};

struct Catalog {
  std::vector<CatalogVideo> videos;

  // The video with this id, or null.
  const CatalogVideo* find(std::string_view id) const;
};

// sourceName (usually the path) leads every error message.
fdn::Result<Catalog> parseCatalog(std::string_view bytes, std::string_view sourceName);
// hostPath is a path of the machine running the host, not a device path.
fdn::Result<Catalog> readCatalogFile(const std::string& hostPath);

const char* playerKindName(PlayerKind kind);

}  // namespace host
