/*
 * Turns a property list into a checked Catalog, or into an error that says where the first problem
 * sits. parseCatalog goes through the videos, readVideo through one video's fields, and
 * readFormats through its audio and video lists, each level adding its position to the text that
 * errors start with. Values are read through Fields, which turns a missing key or a wrong type
 * into such an error. One error ends the whole reading, so a partly read catalog is not returned.
 */
#include "catalog/Catalog.h"

#include <cmath>
#include <limits>
#include <set>

#include "foundation/core/Files.h"
#include "foundation/core/Plist.h"

namespace host {
namespace {

// "a string", "an integer": a value's type as a sentence names it.
std::string aType(const fdn::Value& v) {
  const std::string name = fdn::typeName(v.type());
  const bool vowel = !name.empty() && std::string_view("aeiou").find(name[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + name;
}

// Reads the fields of one dictionary of the catalog; every error it gives
// names where in the catalog the dictionary sits.
class Fields {
 public:
  // Keeps a reference to the dictionary but its own copy of the location text, so the dictionary
  // must outlive this object.
  Fields(const fdn::Dictionary& dict, std::string where) : dict_(dict), where_(std::move(where)) {}

  fdn::Error error(const std::string& what) const { return fdn::makeError(where_ + ": " + what); }

  // A missing key and a value of the wrong type give different errors. An empty string is accepted
  // here; callers that need text check for it themselves.
  fdn::Result<std::string> string(const char* key) const {
    const fdn::Value* v = dict_.find(key);
    if (!v) return error(std::string("missing \"") + key + "\"");
    return stringOf(key, *v);
  }
  // Has three outcomes: an error for a wrong type, an empty optional for an absent key, and
  // otherwise the string. Callers test the result first and the optional inside it second.
  fdn::Result<std::optional<std::string>> optionalString(const char* key) const {
    const fdn::Value* v = dict_.find(key);
    if (!v) return std::optional<std::string>();
    auto s = stringOf(key, *v);
    if (!s) return s.error();
    return std::optional<std::string>(*s);
  }
  fdn::Result<std::optional<int64_t>> optionalInteger(const char* key) const {
    const fdn::Value* v = dict_.find(key);
    if (!v) return std::optional<int64_t>();
    if (!v->asInteger()) return wrongType(key, "an integer", *v);
    return std::optional<int64_t>(*v->asInteger());
  }
  // Here !i means a failed read, !*i an absent key, and **i is the number. The value is read as 64
  // bits and compared before the cast, so 3000000000 is reported as out of range instead of being
  // cut to some other number.
  fdn::Result<int32_t> int32(const char* key) const {
    auto i = optionalInteger(key);
    if (!i) return i.error();
    if (!*i) return error(std::string("missing \"") + key + "\"");
    if (**i < std::numeric_limits<int32_t>::min() || **i > std::numeric_limits<int32_t>::max())
      return error(std::string("\"") + key + "\" is " + std::to_string(**i) +
                   ", outside the 32-bit range");
    return static_cast<int32_t>(**i);
  }
  // A real number of seconds; an integer is taken as well.
  fdn::Result<double> seconds(const char* key) const {
    const fdn::Value* v = dict_.find(key);
    if (!v) return error(std::string("missing \"") + key + "\"");
    double d;
    if (v->asReal()) d = *v->asReal();
    else if (v->asInteger()) d = static_cast<double>(*v->asInteger());
    else return wrongType(key, "a number", *v);
    // The isfinite test is needed beside the comparison, because NaN < 0 is false and NaN would
    // pass.
    if (!std::isfinite(d) || d < 0)
      return error(std::string("\"") + key + "\" must be a finite number of seconds, not negative");
    return d;
  }
  // An array of dictionaries; absent means none.
  fdn::Result<std::vector<const fdn::Dictionary*>> dictionaries(const char* key) const {
    // The pointers lead into the parsed property list, so they may be used only as long as it
    // lives.
    std::vector<const fdn::Dictionary*> out;
    const fdn::Value* v = dict_.find(key);
    if (!v) return out;
    if (!v->asArray()) return wrongType(key, "an array", *v);
    for (size_t i = 0; i < v->asArray()->size(); ++i) {
      const fdn::Value& item = (*v->asArray())[i];
      // One item of the wrong type fails the whole array. Items are counted from 1 in the message,
      // so index 0 is "item 1".
      if (!item.asDictionary())
        return error(std::string("\"") + key + "\" item " + std::to_string(i + 1) +
                     " is " + aType(item) + ", not a dictionary");
      out.push_back(item.asDictionary());
    }
    return out;
  }

 private:
  fdn::Result<std::string> stringOf(const char* key, const fdn::Value& v) const {
    if (!v.asString()) return wrongType(key, "a string", v);
    return *v.asString();
  }
  fdn::Error wrongType(const char* key, const char* wanted, const fdn::Value& v) const {
    return error(std::string("\"") + key + "\" must be " + wanted + ", not " + aType(v));
  }

  const fdn::Dictionary& dict_;
  std::string where_;
};

fdn::Result<CatalogFormat> readFormat(const fdn::Dictionary& dict, const std::string& where,
                                      bool isAudio) {
  Fields f(dict, where);
  CatalogFormat format;
  auto itag = f.int32("itag");
  if (!itag) return itag.error();
  format.itag = *itag;
  auto url = f.string("url");
  if (!url) return url.error();
  // A url must have text, whereas an empty mimeType is let through.
  if (url->empty()) return f.error("\"url\" is empty");
  format.url = *url;
  auto mime = f.string("mimeType");
  if (!mime) return mime.error();
  format.mimeType = *mime;
  auto label = f.optionalString("qualityLabel");
  if (!label) return label.error();
  format.qualityLabel = *label;
  // The bitrate is looked at for audio only: in a video format the key is ignored, even with a
  // value of the wrong type.
  if (isAudio) {
    auto bitrate = f.optionalInteger("bitrate");
    if (!bitrate) return bitrate.error();
    format.bitrate = *bitrate;
  }
  return format;
}

fdn::Result<std::vector<CatalogFormat>> readFormats(const Fields& f, const char* key,
                                                    const std::string& where) {
  auto dicts = f.dictionaries(key);
  if (!dicts) return dicts.error();
  std::vector<CatalogFormat> out;
  // The key does double duty: it selects the list to read and, when it is "audio", makes
  // readFormat read the bitrate. It also goes into the location, as in: catalog a.plist: video 2
  // ("clip1"), audio format 1: missing "url".
  const bool isAudio = std::string_view(key) == "audio";
  for (size_t i = 0; i < dicts->size(); ++i) {
    auto format = readFormat(*(*dicts)[i],
                             where + ", " + key + " format " + std::to_string(i + 1), isAudio);
    if (!format) return format.error();
    out.push_back(std::move(*format));
  }
  return out;
}

// An absent key means Ham. An empty string is not the same as absent and ends in the error, as
// does a name in other letter case.
fdn::Result<PlayerKind> readPlayerKind(const Fields& f) {
  auto name = f.optionalString("player");
  if (!name) return name.error();
  if (!*name || **name == "ham") return PlayerKind::Ham;
  if (**name == "queue") return PlayerKind::Queue;
  if (**name == "none") return PlayerKind::None;
  return f.error("\"player\" is \"" + **name + "\"; it must be \"ham\", \"queue\" or \"none\"");
}

fdn::Result<CatalogVideo> readVideo(const fdn::Dictionary& dict, const std::string& where) {
  Fields f(dict, where);
  CatalogVideo video;
  auto id = f.string("id");
  if (!id) return id.error();
  if (id->empty()) return f.error("\"id\" is empty");
  video.id = *id;
  // Until the id is known, errors can give only the video's position. From here on a second Fields
  // over the same dictionary adds the id to them.
  const std::string named = where + " (\"" + video.id + "\")";
  Fields g(dict, named);
  auto title = g.string("title");
  if (!title) return title.error();
  video.title = *title;
  auto duration = g.seconds("duration");
  if (!duration) return duration.error();
  video.duration = *duration;
  auto player = readPlayerKind(g);
  if (!player) return player.error();
  video.player = *player;
  auto audio = readFormats(g, "audio", named);
  if (!audio) return audio.error();
  video.audio = std::move(*audio);
  auto formats = readFormats(g, "video", named);
  if (!formats) return formats.error();
  video.video = std::move(*formats);
  return video;
}

}  // namespace

// Searches in list order. The pointer leads into videos, so it holds only while the catalog lives
// and that vector is unchanged; an unknown id gives null.
const CatalogVideo* Catalog::find(std::string_view id) const {
  for (const auto& v : videos)
    if (v.id == id) return &v;
  return nullptr;
}

fdn::Result<Catalog> parseCatalog(std::string_view bytes, std::string_view sourceName) {
  auto root = fdn::parsePlistDictionary(bytes, sourceName);
  if (!root) return fdn::makeError("catalog " + root.error().message);
  const std::string where = "catalog " + std::string(sourceName);
  Fields top(*root, where);
  // Checked separately because dictionaries() takes an absent key for an empty list. So a list
  // without "videos" is an error, while an empty array gives a catalog with no videos.
  if (!root->contains("videos")) return top.error("missing \"videos\"");
  auto dicts = top.dictionaries("videos");
  if (!dicts) return dicts.error();
  Catalog catalog;
  std::set<std::string> ids;
  for (size_t i = 0; i < dicts->size(); ++i) {
    auto video = readVideo(*(*dicts)[i], where + ": video " + std::to_string(i + 1));
    if (!video) return video.error();
    // insert reports false in second when the id is already in the set. Ids have to be unique
    // because find returns the first match, so a later video with the same id could not be
    // reached.
    if (!ids.insert(video->id).second)
      return fdn::makeError(where + ": video " + std::to_string(i + 1) + ": id \"" + video->id +
                            "\" is used by an earlier video");
    catalog.videos.push_back(std::move(*video));
  }
  return catalog;
}

// The path also serves as the source name, so errors in the content name the file they come from.
fdn::Result<Catalog> readCatalogFile(const std::string& hostPath) {
  auto bytes = fdn::readWholeFile(hostPath);
  if (!bytes) return fdn::makeError("catalog: " + bytes.error().message);
  return parseCatalog(*bytes, hostPath);
}

// Gives the same words that readPlayerKind accepts, so the two have to be changed together. A
// value that matches no case gives "?".
const char* playerKindName(PlayerKind kind) {
  switch (kind) {
    case PlayerKind::Ham: return "ham";
    case PlayerKind::Queue: return "queue";
    case PlayerKind::None: return "none";
  }
  return "?";
}

}  // namespace host
