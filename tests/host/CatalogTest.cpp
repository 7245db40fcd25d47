// The catalog reader: a good catalog read in full, and bad ones refused with a
// message that says where and what.
#include <gtest/gtest.h>

#include <string>

#include "catalog/Catalog.h"
#include "foundation/core/Plist.h"

namespace host {
namespace {

// These helpers build property-list text from the inside out: video() gives one entry, videos()
// puts entries in the root's array, and plist() adds the XML envelope. The text goes to
// parseCatalog along with a source name, which its errors repeat. The tests check a full read,
// then the binary form, then a table of broken inputs matched by message fragment. The last test
// goes through readCatalogFile, where the path itself stands in for the source name.
std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}
// Items are pasted in as they are, without escaping. That lets a case pass "<string>x</string>" to
// get an entry that is no dictionary.
std::string videos(const std::string& items) {
  return plist("<dict><key>videos</key><array>" + items + "</array></dict>");
}
// It carries no qualityLabel, and the first test relies on that to see the optional label stay
// empty. It also serves as a good first format, so that a bad one after it is reported as format
// 2.
const char* kAudio140 =
    "<dict><key>itag</key><integer>140</integer><key>url</key><string>http://127.0.0.1/a.m4a</string>"
    "<key>mimeType</key><string>audio/mp4</string><key>bitrate</key><integer>128000</integer></dict>";
const char* kVideo720 =
    "<dict><key>itag</key><integer>22</integer><key>url</key><string>http://127.0.0.1/v.mp4</string>"
    "<key>qualityLabel</key><string>720p</string><key>mimeType</key><string>video/mp4</string></dict>";
// `extra` lands inside the dictionary after the required keys, so a case can add or break one
// optional key while the rest stays valid. The duration 12.5 is exact in binary, so the test can
// compare it with plain equality.
std::string video(const std::string& id, const std::string& extra) {
  return "<dict><key>id</key><string>" + id + "</string><key>title</key><string>T</string>"
         "<key>duration</key><real>12.5</real>" + extra + "</dict>";
}

TEST(Catalog, ReadsEveryFieldInOrder) {
  // Entry "b" has an unknown key and leaves out player, audio and video: the reader must skip the
  // first and fill in defaults for the others.
  auto c = parseCatalog(
      videos(video("a", "<key>player</key><string>queue</string><key>audio</key><array>" +
                            std::string(kAudio140) + "</array><key>video</key><array>" + kVideo720 +
                            "<dict><key>itag</key><integer>5</integer><key>url</key><string>u</string>"
                            "<key>mimeType</key><string>video/webm</string></dict></array>") +
             video("b", "<key>ignored</key><true/>")),
      "cat.plist");
  // The fatal form is needed, because the lines below read through `c` and its first entries.
  ASSERT_TRUE(c) << c.error().message;
  ASSERT_EQ(c->videos.size(), 2u);
  const CatalogVideo& a = c->videos[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.duration, 12.5);
  EXPECT_EQ(a.player, PlayerKind::Queue);
  ASSERT_EQ(a.audio.size(), 1u);
  EXPECT_EQ(a.audio[0].itag, 140);
  EXPECT_EQ(a.audio[0].url, "http://127.0.0.1/a.m4a");
  EXPECT_EQ(a.audio[0].bitrate, 128000);
  EXPECT_FALSE(a.audio[0].qualityLabel);
  ASSERT_EQ(a.video.size(), 2u);
  EXPECT_EQ(a.video[0].qualityLabel, "720p");
  EXPECT_EQ(a.video[1].itag, 5);
  EXPECT_FALSE(a.video[1].qualityLabel);  // offered by the player, without a label
  // With no player key the kind falls back to Ham.
  EXPECT_EQ(c->videos[1].player, PlayerKind::Ham);
  EXPECT_TRUE(c->videos[1].audio.empty());
  // The lookup gives a pointer into the catalog's own list, hence the comparison of addresses. Ids
  // match by exact case, so "B" finds nothing.
  EXPECT_EQ(c->find("b"), &c->videos[1]);
  EXPECT_EQ(c->find("B"), nullptr);
}

TEST(Catalog, ReadsTheBinaryFormAndAnIntegerDuration) {
  fdn::Dictionary entry;
  entry.set("id", "bin");
  entry.set("title", "Binary");
  // The value is stored as an integer on purpose: the reader must take 30 as well as a real and
  // give 30.0.
  entry.set("duration", 30);
  entry.set("player", "none");
  fdn::Dictionary root;
  root.set("videos", fdn::Array{fdn::Value(entry)});
  auto bytes = fdn::serializePlist(fdn::Value(root), fdn::PlistFormat::Binary);
  ASSERT_TRUE(bytes) << bytes.error().message;
  auto c = parseCatalog(*bytes, "bin.plist");
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->videos[0].duration, 30.0);
  EXPECT_EQ(c->videos[0].player, PlayerKind::None);
}

// `what` only labels a failure. `message` is a fragment of the error, so wording around it may
// change without breaking the case.
struct BadCase {
  const char* what;
  std::string bytes;
  std::string message;  // must appear in the error
};

TEST(Catalog, RefusesBadInputSayingWhereAndWhat) {
  // Each input is valid up to the fault it names, since the reader stops with one error. Positions
  // in messages count from 1: two videos with id "x" give "video 2". The itag 4294967296 is 2^32,
  // which would become 0 if it were cut to 32 bits, so it must be refused by range. The format
  // with itag 1.5 has no url either, so the itag has to be checked first.
  const BadCase cases[] = {
      {"not a plist", "videos: []", "cat.plist"},
      {"root not a dictionary", plist("<array/>"), "cat.plist"},
      {"no videos", plist("<dict/>"), "catalog cat.plist: missing \"videos\""},
      {"videos not an array", plist("<dict><key>videos</key><string>x</string></dict>"),
       "\"videos\" must be an array, not a string"},
      {"entry not a dictionary", videos("<string>x</string>"), "\"videos\" item 1 is a string"},
      {"no id", videos("<dict><key>title</key><string>T</string></dict>"),
       "video 1: missing \"id\""},
      {"empty id", videos(video("", "")), "video 1: \"id\" is empty"},
      {"no title", videos("<dict><key>id</key><string>x</string></dict>"),
       "video 1 (\"x\"): missing \"title\""},
      {"duration a string",
       videos("<dict><key>id</key><string>x</string><key>title</key><string>T</string>"
              "<key>duration</key><string>12</string></dict>"),
       "\"duration\" must be a number, not a string"},
      {"negative duration",
       videos("<dict><key>id</key><string>x</string><key>title</key><string>T</string>"
              "<key>duration</key><real>-1</real></dict>"),
       "\"duration\" must be a finite number of seconds"},
      {"unknown player", videos(video("x", "<key>player</key><string>vlc</string>")),
       "\"player\" is \"vlc\""},
      {"duplicate id", videos(video("x", "") + video("x", "")),
       "video 2: id \"x\" is used by an earlier video"},
      {"audio not an array", videos(video("x", "<key>audio</key><dict/>")),
       "\"audio\" must be an array, not a dictionary"},
      {"format without itag",
       videos(video("x", "<key>video</key><array><dict><key>url</key><string>u</string></dict></array>")),
       "video 1 (\"x\"), video format 1: missing \"itag\""},
      {"itag a real",
       videos(video("x", "<key>audio</key><array>" + std::string(kAudio140) +
                             "<dict><key>itag</key><real>1.5</real></dict></array>")),
       "audio format 2: \"itag\" must be an integer, not a real"},
      {"itag too large",
       videos(video("x", "<key>audio</key><array><dict><key>itag</key><integer>4294967296</integer>"
                         "</dict></array>")),
       "outside the 32-bit range"},
      {"format without url",
       videos(video("x", "<key>audio</key><array><dict><key>itag</key><integer>1</integer>"
                         "<key>mimeType</key><string>audio/mp4</string></dict></array>")),
       "audio format 1: missing \"url\""},
      {"empty url",
       videos(video("x", "<key>audio</key><array><dict><key>itag</key><integer>1</integer>"
                         "<key>url</key><string></string></dict></array>")),
       "\"url\" is empty"},
      {"format without mimeType",
       videos(video("x", "<key>audio</key><array><dict><key>itag</key><integer>1</integer>"
                         "<key>url</key><string>u</string></dict></array>")),
       "missing \"mimeType\""},
      {"label not a string",
       videos(video("x", "<key>video</key><array><dict><key>itag</key><integer>1</integer>"
                         "<key>url</key><string>u</string><key>mimeType</key><string>video/mp4</string>"
                         "<key>qualityLabel</key><integer>720</integer></dict></array>")),
       "\"qualityLabel\" must be a string, not an integer"},
  };
  for (const auto& c : cases) {
    auto r = parseCatalog(c.bytes, "cat.plist");
    // An accepted input ends the test here, as there would be no error to read below.
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos)
        << c.what << ": " << r.error().message;
  }
}

// Here the file is never opened, so the message has to come from the reading step and not from the
// parser.
TEST(Catalog, AMissingFileNamesThePath) {
  auto r = readCatalogFile("/nonexistent/catalog.plist");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("/nonexistent/catalog.plist"), std::string::npos)
      << r.error().message;
}

}  // namespace
}  // namespace host
