/*
 * Lists the playable videos of a folder and turns them into a catalog value. listVideos gathers
 * and sorts the files, probes each one, and gives those with both picture and sound an id and a
 * url; the others go to skipped with a reason. catalogOf then turns the accepted videos into
 * nested dictionaries. baseUrlProblem checks an address on its own, and listVideos does not call
 * it, so the caller has to do so first.
 */
#include "VideoFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

#include "av/engine/MediaProbe.h"

namespace catalog {
namespace {

namespace fs = std::filesystem;

// Lower-cases letters and squeezes each run of other characters into one dash, with none at either
// end: "My  Clip (1)" becomes "my-clip-1". A stem with nothing usable becomes "video".
std::string idOf(const std::string& stem, std::set<std::string>& taken) {
  std::string id;
  for (unsigned char c : stem) {
    char out = std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '-';
    if (out == '-' && (id.empty() || id.back() == '-')) continue;
    id += out;
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  if (id.empty()) id = "video";
  std::string unique = id;
  // Each candidate is tested again, so a numbered id can't collide with a file that really has
  // that name: if "a-2" is taken, the next "a" gets "a-3".
  for (int n = 2; taken.count(unique); ++n) unique = id + "-" + std::to_string(n);
  taken.insert(unique);
  return unique;
}

// RFC 3986 unreserved characters stay; everything else is %XX.
std::string percentEncoded(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two digits and the closing NUL. c is unsigned, so a byte such
      // as 0xE9 prints as %E9 and is not sign-extended.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Why the file cannot be offered; "" when it can, with `video` filled in.
std::string probe(const fs::path& file, Video& video) {
  auto info = av::MediaProbe::open(file.string());
  if (!info) return info.error().message;
  const av::TrackInfo* picture = nullptr;
  bool sound = false;
  for (const auto& t : info->tracks) {
    // The first video track supplies the height; later ones are ignored.
    if (t.kind == av::TrackKind::Video && !picture) picture = &t;
    if (t.kind == av::TrackKind::Audio) sound = true;
  }
  if (!picture) return "no video track";
  if (!sound) return "no audio track";
  video.seconds = info->duration.seconds();
  video.height = picture->height;
  return "";
}

}  // namespace

std::string baseUrlProblem(std::string_view url) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    return url.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), url.begin(), [](char p, char c) {
             return p == std::tolower(static_cast<unsigned char>(c));
           });
  };
  // The number is where the host starts, and 0 means neither scheme matched. The prefixes must be
  // given in lower case, as only the url side is lowered.
  const std::size_t scheme = startsWithNoCase("http://") ? 7 : startsWithNoCase("https://") ? 8 : 0;
  if (scheme == 0) return "is not an http:// or https:// address";
  const std::size_t hostEnd = url.find('/', scheme);
  if (url.substr(scheme, hostEnd - scheme).empty()) return "names no host";
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return "holds a space or a control character";
  if (url.find_first_of("?#") != std::string_view::npos)
    return "holds a query or a fragment, which the file names would land in";
  return "";
}

Listing listVideos(const std::string& folder, const std::string& baseUrl) {
  Listing listing;
  std::error_code ec;
  std::vector<fs::path> files;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A separate error code lets one entry that can't be examined be passed over, while an error
    // in ec ends the walk and fails the whole listing.
    std::error_code kind;
    if (it->is_regular_file(kind) && !it->path().filename().string().starts_with(".")) files.push_back(it->path());
  }
  if (ec) {
    listing.error = "cannot read " + folder + ": " + ec.message();
    return listing;
  }
  // Directory order is unspecified; sorting makes the numbered ids repeatable for the same files,
  // so a.mov gets "a" and a.mp4 gets "a-2".
  std::sort(files.begin(), files.end());
  std::string base = baseUrl.ends_with("/") ? baseUrl : baseUrl + "/";
  std::set<std::string> taken;
  for (const fs::path& file : files) {
    Video video;
    if (std::string why = probe(file, video); !why.empty()) {
      listing.skipped.push_back(file.filename().string() + ": " + why);
      continue;
    }
    video.title = file.stem().string();
    // Runs only after the probe succeeded, so a skipped file uses up no id.
    video.id = idOf(video.title, taken);
    video.url = base + percentEncoded(file.filename().string());
    listing.videos.push_back(std::move(video));
  }
  return listing;
}

// Both streams carry the same url, since listVideos accepts only files that hold picture and sound
// together. The itags are fixed; just the label follows the height, so 720 gives "720p".
fdn::Value catalogOf(const std::vector<Video>& videos) {
  fdn::Array entries;
  for (const Video& v : videos) {
    fdn::Dictionary audio;
    audio.set("itag", 140);  // the stream the download entry takes as the audio
    audio.set("url", v.url);
    audio.set("mimeType", "audio/mp4");
    fdn::Dictionary picture;
    picture.set("itag", 137);
    picture.set("url", v.url);
    picture.set("qualityLabel", std::to_string(v.height) + "p");
    picture.set("mimeType", "video/mp4");
    fdn::Dictionary entry;
    entry.set("id", v.id);
    entry.set("title", v.title);
    entry.set("duration", v.seconds);
    entry.set("audio", fdn::Array{fdn::Value(std::move(audio))});
    entry.set("video", fdn::Array{fdn::Value(std::move(picture))});
    entries.push_back(fdn::Value(std::move(entry)));
  }
  fdn::Dictionary root;
  root.set("videos", std::move(entries));
  return fdn::Value(std::move(root));
}

}  // namespace catalog
