// The videos of a folder as catalog entries: every file with a video and an
// audio track is one video, offered in one quality, whose audio and video
// streams are both the file itself (the merge takes the video track of one
// and the audio track of the other).
//
//   auto listed = catalog::listVideos("/home/me/Videos", "http://127.0.0.1:8080/");
//   for (const auto& skipped : listed.skipped) warn(skipped);
//   fdn::Value plist = catalog::catalogOf(listed.videos);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/PlistValue.h"

namespace catalog {

struct Video {
  std::string id;      // the file's name in lower case, letters and digits, '-' for the rest; unique
  std::string title;   // the file's name without its extension
  std::string url;     // the base address and the file's name, percent-encoded
  double seconds = 0;  // the file's length
  int height = 0;      // of its video track: the quality is "<height>p"
};

struct Listing {
  std::vector<Video> videos;         // in the order of their file names
  std::vector<std::string> skipped;  // "NAME: why", for the files that are not listed
  std::string error;                 // the folder could not be read
};

// Why `url` cannot be the address a folder is served at, or "" when it can:
// it is http:// or https://, names a host, and holds no query, fragment,
// space or control character (the file names are put after it).
std::string baseUrlProblem(std::string_view url);

Listing listVideos(const std::string& folder, const std::string& baseUrl);

// The catalog host-sim reads (--catalog): {videos: [{id, title, duration,
// audio: [{itag 140, ...}], video: [{itag 137, qualityLabel, ...}]}]}.
fdn::Value catalogOf(const std::vector<Video>& videos);

}  // namespace catalog
