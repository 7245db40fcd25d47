// Pictures of the catalog's videos, as the app shows them before a video
// plays: the frame at the start of each video, taken from its stream.
//
// For a video, the smallest of its video formats is fetched (its first
// kFetchBytes, asked for as a range: a file whose index leads, as streams for
// playing have it, decodes from that) into the app's temporary folder, and the
// picture decoded there through the platform's AV layer (AVAssetImageGenerator)
// off the main thread. A video whose stream cannot be fetched or decoded has
// no picture; the device's log says why, once, without the stream's address.
//
//   host::PosterFrames posters;
//   posters.request(video, [row](UIImage* picture) { row->setImage(picture); });
//
// Main thread only; the fetching and decoding run on threads of their own and
// hand the picture back to the main run loop. Destroying the posters cuts
// what is under way and waits (at most kEndWait) until none of it runs any
// more: an app that ends leaves nothing of them running into its exit.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalog/Catalog.h"
#include "uikit/UIImage.h"

namespace host {

class PosterFrames {
 public:
  static constexpr long long kFetchBytes = 16LL * 1024 * 1024;
  // The picture's largest size in pixels: the watch screen's player at 2x.
  static constexpr int kMaxWidth = 780;
  static constexpr int kMaxHeight = 440;
  static constexpr double kEndWait = 10;

  using Ready = std::function<void(UIImage*)>;

  PosterFrames();
  ~PosterFrames();
  PosterFrames(const PosterFrames&) = delete;
  PosterFrames& operator=(const PosterFrames&) = delete;

  // Runs `ready` with the video's picture once it is there (at once when it
  // already is); never when there is none.
  void request(const CatalogVideo& video, Ready ready);

  struct Entry {
    Ref<UIImage> picture;
    std::vector<Ready> waiting;
    bool asked = false;
  };
  using Entries = std::map<std::string, Entry>;
  struct Work;

 private:
  // Shared with the work under way, which holds it weakly: what comes back
  // after the app's screens are gone finds nobody to tell.
  std::shared_ptr<Entries> entries_;
  std::shared_ptr<Work> work_;
};

// The format a poster is taken from: the video format with the lowest
// quality label ("240p" before "720p"), else the last listed; nil when the
// video has none that is fetched over HTTP.
const CatalogFormat* posterFormat(const CatalogVideo& video);

}  // namespace host
